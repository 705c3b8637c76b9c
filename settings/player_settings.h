// The player's settings over a run: read from the settings file before the
// display opens, and what the player changed in the game (M, the full-screen
// toggle, the title's choice of the partner) put into the file when the game
// ends.
#pragma once

#include "settings/settings.h"

// Reads the settings file (settings_path) into settings, warnings on
// stderr. Called by main first, before the command line's options for this
// run are put into settings.
void load_player_settings();

// Puts the settings that differ between at_start (when the game began)
// and settings now into the settings file as it is on disk by then, and
// nothing else: another copy of the game may have changed it meanwhile.
// Nothing is written when nothing changed; a failure is one line on stderr.
// Called by main when the game has ended.
void save_player_settings(const Settings &at_start);

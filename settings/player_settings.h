// The player's settings over a run: read from the settings file before the
// display opens, and what the player changed in the game (M, the full-screen
// toggle, the title's choice of the partner) written back when the game ends.
#pragma once

#include "settings/settings.h"

// Reads the settings file (settings_path) into settings, warnings on
// stderr, and remembers what it held. Called by main first, before the
// command line's options for this run are put into settings.
void load_player_settings();

// What the file is to hold after a run: loaded, with each setting that
// differs between at_start (the settings when the game began, command line
// included) and now taken from now. The command line alone changes nothing.
Settings settings_to_remember(const Settings &loaded, const Settings &at_start,
                              const Settings &now);

// Writes settings_to_remember(loaded, at_start, settings) to the settings
// file when it differs from what was loaded and the file could be read (or
// was missing); a failure is one line on stderr. Called by main when the
// game has ended.
void save_player_settings(const Settings &at_start);

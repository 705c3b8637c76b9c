// The player's own keys, read straight from the keyboard and never made
// controls of the game (a replay neither records nor plays them back):
// M turns the sound off and on, F12 saves a screenshot.
#pragma once

#include "settings/settings.h"

#include <allegro.h>

constexpr int sound_key = KEY_M;
constexpr int screenshot_key = KEY_F12;

// Acts on a press of sound_key or screenshot_key since the last call; a
// held key acts once. Called by gather_controls after each gather.
void take_hotkeys();

// Allegro's digital volume (0 ... 255) for s: its volume's share of the
// full volume with the sound on, silent with it off.
int digital_volume(const Settings &s);

// Sets Allegro's digital volume, which scales every voice in the mix, from
// settings.sound and settings.volume (digital_volume). Called by
// initialize once the sound is installed, by take_hotkeys and by the
// options screen.
void apply_sound_setting();

// The player's own keys, read straight from the keyboard and never made
// controls of the game (a replay neither records nor plays them back):
// M turns the sound off and on, F12 saves a screenshot.
#pragma once

#include <allegro.h>

constexpr int sound_key = KEY_M;
constexpr int screenshot_key = KEY_F12;

// Acts on a press of sound_key or screenshot_key since the last call; a
// held key acts once. Called by gather_controls after each gather.
void take_hotkeys();

// Sets Allegro's digital volume from settings.sound (full or silent).
// Called by initialize once the sound is installed and by take_hotkeys.
void apply_sound_setting();

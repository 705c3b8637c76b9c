// The options screen: the keys of each control, the sound and its volume,
// full screen or a window, the scale, the partner and reduced flashing,
// opened with O from the title and from the pause. Drawn by the shell in
// the game's own font and colours over a 640 x 480 picture; the rules never
// see it. Arrows or a pad's stick move and change, ENTER or a pad's first
// button chooses (on a key's row: the next key pressed becomes its key),
// ESC or the pad's second button leaves. Each change takes effect at once
// and is written through the settings file's merge.
#pragma once

#include "options/option_list.h"

#include <allegro.h>

#include <string>

// What the screen shows: the row chosen, whether it waits for a key, and
// the line under the rows (what the last change did).
struct OptionsView {
  int row = 0;
  bool waiting_for_key = false;
  std::string said;
};

// Draws the screen for s as view says over picture (field-sized, 32-bit).
// Called once a beat by run_options_screen; tests draw it too.
void draw_options(BITMAP *picture, const Settings &s, const OptionsView &view);

// True once per press of options_key since the last call. Called by the
// title phase and by play_pass in the pause.
bool take_options_key();

// Shows the options screen until ESC (or the pad's second button) or a stop
// request, each change put into settings, applied and written at once;
// returns once the key or button that left is let go, with every press
// made here taken, so nothing pressed here acts after it. Called by the title phase and in the
// pause.
void run_options_screen();

// The title's line of the player's own keys, such as
// "P pause   M sound   F2 partner   F11 full screen   F12 screenshot   O options"
// with the pause key as set.
std::string title_keys_line();

// The title phase's overlay: the choice of players (draw_title_choice) and
// under the title picture, when it is no taller than the shipped one, the
// line of title_keys_line.
void draw_title_lines(BITMAP *copy);

// The options screen's rows and what a press does to each, on a Settings
// alone: no drawing, no keyboard, no file. The screen (options_screen)
// reads the keys, draws the rows and writes each change.
#pragma once

#include "settings/settings.h"

#include <string>

// The rows top to bottom: one per control's key (by Control), then these.
enum : int {
  row_sound = control_count,
  row_volume,
  row_fullscreen,
  row_scale,
  row_partner,
  row_reduced_flashing,
  row_back,
  row_count,
};

// Steps of the volume on the screen, in percent.
constexpr int volume_step = 10;

// The row's name on the screen, such as "Player 1 up / left" or "Volume".
std::string row_label(int row);

// The row's value as the screen shows it, such as "LEFT", "on", "70 %",
// "fill"; "" for row_back.
std::string row_value(const Settings &s, int row);

// Whether choosing the row (ENTER) waits for a key: the controls' rows.
constexpr bool row_takes_key(int row) { return row >= 0 && row < control_count; }

// LEFT (direction -1) or RIGHT (+1) on a row that is not a key: the volume
// by volume_step within 0 ... 100, the scale through auto, 1 ...
// largest_whole and fill (largest_whole: the largest whole factor on this
// screen), the yes/no rows turned over. Returns false when nothing changed
// (the volume at its end, the key rows, row_back).
bool step_option(Settings *s, int row, int direction, int largest_whole);

// Gives control c the key code, the press of a player on its row. A key
// another control has is swapped: that control gets c's old key, and
// *said tells so. The keys kept for the player's own uses (M, F2, F11,
// F12, O) and c's own key change nothing. Returns whether s changed;
// *said is the line to show either way.
bool assign_key(Settings *s, Control c, int code, std::string *said);

// The key that opens the options on the title and in the pause.
constexpr int options_key = KEY_O;

// Whether code is kept from the controls, with why in *why when it is.
bool key_kept_from_controls(int code, std::string *why);

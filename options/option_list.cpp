/*
 * Pure functions over a Settings for the options screen's rows: each row's label and shown value,
 * LEFT/RIGHT changes to value rows, and key assignment with swapping. step_option cycles the scale
 * through positions made by scale_position and scale_at, and assign_key checks
 * key_kept_from_controls before it changes anything.
 */
#include "options/option_list.h"

#include "settings/key_names.h"

#include <algorithm>

namespace {

// Indexed by row: the first control_count entries must follow Control's order, because assign_key
// indexes this by Control.
constexpr const char *labels[row_count] = {
    "Player 1 up / left",
    "Player 1 down / right",
    "Player 2 up / left",
    "Player 2 down / right",
    "Start",
    "Quit",
    "Pause",
    "Sound",
    "Volume",
    "Screen",
    "Scale",
    "Partner on the title",
    "Reduced flashing",
    "Back",
};

const char *on_off(bool on) { return on ? "on" : "off"; }

// The scale's values in the order LEFT and RIGHT go through them.
int scale_position(int scale, int largest_whole) {
  // Position 0 is "largest whole", 1 ... largest_whole the whole factors and largest_whole + 1
  // fill; a stored factor above largest_whole maps to largest_whole.
  if (scale == 0) return 0;
  if (scale == fill_scale) return largest_whole + 1;
  return std::clamp(scale, 1, largest_whole);
}

int scale_at(int position, int largest_whole) {
  if (position == 0) return 0;
  if (position == largest_whole + 1) return fill_scale;
  return position;
}

}  // namespace

std::string row_label(int row) { return row >= 0 && row < row_count ? labels[row] : ""; }

std::string row_value(const Settings &s, int row) {
  // A key code of 0 means no key.
  if (row_takes_key(row)) return s.keys[row] ? key_display_name(s.keys[row]) : "(none)";
  switch (row) {
    case row_sound:
      return on_off(s.sound);
    case row_volume:
      return std::to_string(s.volume) + " %";
    case row_fullscreen:
      return s.fullscreen ? "full screen" : "window";
    case row_scale:
      return s.scale == 0            ? "largest whole"
             : s.scale == fill_scale ? "fill"
                                     : std::to_string(s.scale) + " x";
    case row_partner:
      return s.partner ? "yes" : "no";
    case row_reduced_flashing:
      return on_off(s.reduced_flashing);
    default:
      return "";
  }
}

bool step_option(Settings *s, int row, int direction, int largest_whole) {
  const Settings before = *s;
  switch (row) {
    case row_sound:
      // Toggle rows turn over whatever the direction.
      s->sound = !s->sound;
      break;
    case row_volume:
      s->volume = std::clamp(s->volume + direction * volume_step, 0, full_volume_percent);
      break;
    case row_fullscreen:
      s->fullscreen = !s->fullscreen;
      break;
    case row_scale: {
      // The double modulo wraps both ways, because % keeps a negative sign. With largest_whole 3
      // there are 5 positions: fill (4) + 1 gives 0 (largest whole), and 0 - 1 gives ((-1 % 5) +
      // 5) % 5 = 4 (fill).
      const int count = largest_whole + 2;
      const int at = scale_position(s->scale, largest_whole);
      s->scale = scale_at(((at + direction) % count + count) % count, largest_whole);
      break;
    }
    case row_partner:
      s->partner = !s->partner;
      break;
    case row_reduced_flashing:
      s->reduced_flashing = !s->reduced_flashing;
      break;
    default:
      break;
  }
  // Compares the whole Settings, so a volume already at 100 stepped up, a key row or row_back
  // return false.
  return !(*s == before);
}

bool key_kept_from_controls(int code, std::string *why) {
  switch (code) {
    case KEY_M:
      *why = "M is kept for the sound";
      return true;
    case KEY_F2:
      *why = "F2 is kept for the partner";
      return true;
    case KEY_F3:
      *why = "F3 is kept for the network line";
      return true;
    case KEY_F11:
      *why = "F11 is kept for full screen";
      return true;
    case KEY_F12:
      *why = "F12 is kept for screenshots";
      return true;
    case options_key:
      *why = "O is kept for the options";
      return true;
    default:
      return false;
  }
}

bool assign_key(Settings *s, Control c, int code, std::string *said) {
  const int old = s->keys[c];
  const std::string name = labels[c];
  // Pressing the control's own key changes nothing, but still says so.
  if (code == old) {
    *said = name + " keeps " + key_display_name(code);
    return false;
  }
  if (key_kept_from_controls(code, said)) {
    *said += "; " + name + " keeps " + (old ? key_display_name(old) : "no key");
    return false;
  }
  s->keys[c] = code;
  *said = name + ": " + key_display_name(code);
  // Any other control holding the new key gets the old one (0 when c had none), and *said is
  // replaced by the swap's line.
  for (int other = 0; other < control_count; ++other) {
    if (other == c || s->keys[other] != code) continue;
    s->keys[other] = old;
    *said = key_display_name(code) + " was " + labels[other] + "'s key: swapped, " + labels[other] +
            " now " + (old ? key_display_name(old) : "has no key");
  }
  return true;
}

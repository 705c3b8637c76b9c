#include "pause/pause.h"

#include "controls/controls.h"
#include "pacing/pacing.h"
#include "pictures/canvas.h"
#include "presentation/frame.h"
#include "settings/key_names.h"
#include "settings/settings.h"

#include <allegro.h>

#include <algorithm>
#include <string>

std::atomic<bool> focus_lost{false};
bool paused = false;

namespace {

// The band behind the pause line, in pixels around the 8-pixel font.
constexpr int band_margin = 6;
// Pixels between the pause line and the partner's line under it.
constexpr int line_gap = 4;

// The partner's key, which works in the pause too.
constexpr const char *partner_line =
    "F2: the partner takes or hands back the second magnet   O: options";

// The copy of buffer the pause line is drawn on; made at the first pause.
BITMAP *pause_picture = nullptr;

// Whether the window holds the focus, as the last display-switch callback
// said: written on Allegro's thread.
std::atomic<bool> window_focused{true};
static_assert(std::atomic<bool>::is_always_lock_free);

// A mode set whose grace has not yet been judged, and the timer beat it
// ended at (main thread only).
bool switched_lately = false;
unsigned switched_at = 0;

}  // namespace

// Whether a loss of focus is to pause the game now. Taking the window down
// and up again in a mode set loses the focus for a moment under a window
// manager: such a loss is kept until the focus is back (then dropped) or
// the grace is over (then it pauses).
bool take_focus_loss() {
  if (!focus_lost) return false;
  if (switched_lately) {
    if (timer_beats - switched_at < own_switch_grace_beats) {
      if (window_focused) focus_lost = false;
      return false;
    }
    switched_lately = false;
  }
  return focus_lost.exchange(false);
}

bool take_pause() {
  if (take_focus_loss() && !paused) {
    paused = true;
    controls = 0;
    pressed_controls = 0;
  } else if (holds(pressed_controls, control_pause)) {
    paused = !paused;
  }
  if (!paused) return false;
  if (holds(controls, control_quit)) quit = true;
  speed_count = 0;
  return true;
}

void show_pause() { show_with_line(pause_line()); }

void show_with_line(const std::string &line) {
  if (pause_picture == nullptr) pause_picture = create_bitmap(buffer->w, buffer->h);
  if (pause_picture == nullptr) return;
  blit(buffer, pause_picture, 0, 0, 0, 0, buffer->w, buffer->h);
  const int centre_x = pause_picture->w / 2;
  // Below the magnets' starting place, so the line hides less of the field.
  const int centre_y = pause_picture->h * 2 / 3;
  const int half_width =
      std::max(text_length(font, line.c_str()), text_length(font, partner_line)) / 2 + band_margin;
  const int half_height = text_height(font) / 2 + band_margin;
  const int second_y = centre_y + text_height(font) + line_gap;
  rectfill(pause_picture, centre_x - half_width, centre_y - half_height, centre_x + half_width,
           second_y + half_height, makecol(0, 0, 0));
  textout_centre_ex(pause_picture, font, line.c_str(), centre_x, centre_y - text_height(font) / 2,
                    makecol(255, 255, 255), -1);
  textout_centre_ex(pause_picture, font, partner_line, centre_x, second_y - text_height(font) / 2,
                    makecol(255, 255, 255), -1);
  show_picture(pause_picture);
}

std::string pause_line() {
  // The Pause key goes on whatever the settings say; a quit without a key
  // is not offered.
  const int go_on = settings.keys[control_pause];
  std::string line = "Paused: " + (go_on ? key_display_name(go_on) : "PAUSE") + " to go on";
  if (const int leave = settings.keys[control_quit])
    line += ", " + key_display_name(leave) + " to quit";
  return line;
}

void lose_focus() {
  window_focused = false;
  focus_lost = true;
}

void gain_focus() { window_focused = true; }

void watch_focus() {
  switched_lately = true;
  switched_at = timer_beats;
  if (get_display_switch_mode() != SWITCH_BACKGROUND) set_display_switch_mode(SWITCH_BACKGROUND);
  remove_display_switch_callback(lose_focus);
  remove_display_switch_callback(gain_focus);
  set_display_switch_callback(SWITCH_OUT, lose_focus);
  set_display_switch_callback(SWITCH_IN, gain_focus);
}

void clear_pause() {
  focus_lost = false;
  paused = false;
}

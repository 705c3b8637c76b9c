#include "pause/pause.h"

#include "controls/controls.h"
#include "game/state.h"
#include "presentation/frame.h"
#include "settings/key_names.h"
#include "settings/settings.h"

#include <allegro.h>

#include <string>

std::atomic<bool> focus_lost{false};
bool paused = false;

namespace {

// The band behind the pause line, in pixels around the 8-pixel font.
constexpr int band_margin = 6;

// The copy of buffer the pause line is drawn on; made at the first pause.
BITMAP *pause_picture = nullptr;

std::string pause_line() {
  return "Paused: " + key_display_name(settings.keys[control_pause]) + " to go on, " +
         key_display_name(settings.keys[control_quit]) + " to quit";
}

}  // namespace

bool take_pause() {
  if (focus_lost.exchange(false) && !paused) {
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

void show_pause() {
  if (pause_picture == nullptr) pause_picture = create_bitmap(buffer->w, buffer->h);
  if (pause_picture == nullptr) return;
  blit(buffer, pause_picture, 0, 0, 0, 0, buffer->w, buffer->h);
  const std::string line = pause_line();
  const int centre_x = pause_picture->w / 2;
  // Below the magnets' starting place, so the line hides less of the field.
  const int centre_y = pause_picture->h * 2 / 3;
  const int half_width = text_length(font, line.c_str()) / 2 + band_margin;
  const int half_height = text_height(font) / 2 + band_margin;
  rectfill(pause_picture, centre_x - half_width, centre_y - half_height, centre_x + half_width,
           centre_y + half_height, makecol(0, 0, 0));
  textout_centre_ex(pause_picture, font, line.c_str(), centre_x, centre_y - text_height(font) / 2,
                    makecol(255, 255, 255), -1);
  show_picture(pause_picture);
}

void lose_focus() { focus_lost = true; }

void watch_focus() {
  if (get_display_switch_mode() != SWITCH_BACKGROUND) set_display_switch_mode(SWITCH_BACKGROUND);
  remove_display_switch_callback(lose_focus);
  set_display_switch_callback(SWITCH_OUT, lose_focus);
}

void clear_pause() {
  focus_lost = false;
  paused = false;
}

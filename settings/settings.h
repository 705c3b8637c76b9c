// What a player may choose: the key of each control, full screen or window,
// the scale of the picture, the sound and its volume, the partner and calmer
// flashes. The defaults are the game as it always was.
#pragma once

#include "rules/control_set.h"

#include <allegro.h>

// Settings::scale for a picture that fills the screen's height: the largest
// whole factor, then smoothly the rest of the way, the aspect kept.
constexpr int fill_scale = -1;

// The largest scale taken (--scale, the file's scale): a 640 x 480 picture
// at 16 is 10240 x 7680.
constexpr int largest_scale = 16;

// The loudest Settings::volume, as a share of the full volume in percent.
constexpr int full_volume_percent = 100;

struct Settings {
  // Allegro key code (KEY_...) of each control, by Control.
  int keys[control_count] = {KEY_LEFT, KEY_RIGHT, KEY_A, KEY_D, KEY_ENTER, KEY_ESC, KEY_P};
  bool fullscreen = true;  // false: in a window
  int scale = 0;           // whole factor of the picture; 0: the largest that fits; fill_scale
  bool sound = true;
  int volume = full_volume_percent;  // 0 ... full_volume_percent, while sound is on
  bool partner = false;              // the title's last choice: one player and the partner
  // The brain shown once and faded in instead of flashing; the rules are
  // the same either way.
  bool reduced_flashing = false;
  // Whether the file gives reduced_flashing: the player has been asked.
  bool flashing_asked = false;
  // The network line over the picture in a network game (F3).
  bool network_line = false;

  bool operator==(const Settings &) const = default;
};

// The settings in force: defaults at process start; set up by main before
// the game starts, changed by the player's toggles while it runs.
extern Settings settings;

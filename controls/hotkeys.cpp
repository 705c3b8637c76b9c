#include "controls/hotkeys.h"

#include "game/state.h"
#include "screenshot/screenshot.h"
#include "settings/settings.h"

#include <cstdio>
#include <string>

namespace {

constexpr int full_volume = 255;
constexpr int midi_volume = 0;  // the game plays no music

// Whether each key was down at the previous call.
bool sound_key_was_down = false;
bool screenshot_key_was_down = false;

// True once per press of key code: down now and not at the last call.
bool newly_pressed(int code, bool &was_down) {
  const bool down = key[code] != 0;
  const bool pressed = down && !was_down;
  was_down = down;
  return pressed;
}

void take_screenshot() {
  std::string error;
  const std::string path = save_screenshot(buffer, screenshot_folder(), &error);
  if (path.empty())
    std::fprintf(stderr, "polarity: no screenshot: %s\n", error.c_str());
  else
    std::printf("polarity: screenshot saved as %s\n", path.c_str());
  std::fflush(stdout);
}

}  // namespace

void apply_sound_setting() { set_volume(settings.sound ? full_volume : 0, midi_volume); }

void take_hotkeys() {
  if (newly_pressed(sound_key, sound_key_was_down)) {
    settings.sound = !settings.sound;
    apply_sound_setting();
  }
  if (newly_pressed(screenshot_key, screenshot_key_was_down) && buffer != nullptr)
    take_screenshot();
}

#include "controls/hotkeys.h"

#include "key_latch/key_latch.h"
#include "notice/notice.h"
#include "pictures/canvas.h"
#include "screenshot/screenshot.h"
#include "settings/settings.h"

#include <cstdio>
#include <string>

namespace {

constexpr int full_volume = 255;
constexpr int midi_volume = 0;  // the game plays no music

// What take_hotkeys last saw of each key (main thread).
KeySeen sound_key_seen;
KeySeen screenshot_key_seen;

// True once per press of key code since the last call, a tap between two
// calls included.
bool newly_pressed(int code, KeySeen &seen) { return look_at_key(code, seen).pressed; }

void take_screenshot() {
  std::string error;
  const std::string path = save_screenshot(buffer, screenshot_folder(), &error);
  if (path.empty()) {
    std::fprintf(stderr, "polarity: no screenshot: %s\n", error.c_str());
    say_notice("No screenshot: " + error);
  } else {
    std::printf("polarity: screenshot saved as %s\n", path.c_str());
    say_notice("Screenshot saved as " + path.substr(path.find_last_of('/') + 1));
  }
  std::fflush(stdout);
}

}  // namespace

int digital_volume(const Settings &s) {
  return s.sound ? full_volume * s.volume / full_volume_percent : 0;
}

void apply_sound_setting() { set_volume(digital_volume(settings), midi_volume); }

void take_hotkeys() {
  if (newly_pressed(sound_key, sound_key_seen)) {
    settings.sound = !settings.sound;
    apply_sound_setting();
    say_notice(settings.sound ? "Sound on (M)" : "Sound off (M turns it on)");
  }
  if (newly_pressed(screenshot_key, screenshot_key_seen) && buffer != nullptr) take_screenshot();
}

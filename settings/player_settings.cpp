/*
 * Keeps the settings read at start in loaded, and when the game ends merges into that copy only
 * the fields changed during the run, then writes the result. load_player_settings must run first,
 * since saving relies on loaded and file_writable.
 */
#include "settings/player_settings.h"

#include "settings/settings_file.h"

#include <cstdio>
#include <string>

namespace {

Settings loaded;
// False when there is no settings path or the file was unreadable; saving then writes nothing.
bool file_writable = true;

// The settings that changed between at_start and now, copied into kept.
template <typename T>
void take_change(T &kept, const T &at_start, const T &now) {
  if (!(at_start == now)) kept = now;
}

}  // namespace

void load_player_settings() {
  const std::string path = settings_path();
  if (path.empty()) {
    file_writable = false;  // no home to keep them in
    return;
  }
  // A missing file still counts as writable; only an unreadable one blocks a later save.
  file_writable = read_settings_file(path, &settings, stderr) != SettingsFileState::unreadable;
  loaded = settings;
}

Settings settings_to_remember(const Settings &loaded_settings, const Settings &at_start,
                              const Settings &now) {
  Settings kept = loaded_settings;
  // Only these fields are compared. If fullscreen went from true to false, kept.fullscreen becomes
  // false and every other field keeps loaded's value.
  for (int c = 0; c < control_count; ++c) take_change(kept.keys[c], at_start.keys[c], now.keys[c]);
  take_change(kept.fullscreen, at_start.fullscreen, now.fullscreen);
  take_change(kept.scale, at_start.scale, now.scale);
  take_change(kept.sound, at_start.sound, now.sound);
  take_change(kept.partner, at_start.partner, now.partner);
  return kept;
}

void save_player_settings(const Settings &at_start) {
  const Settings kept = settings_to_remember(loaded, at_start, settings);
  // Nothing changed since loading, so the file is not touched.
  if (kept == loaded) return;
  const std::string path = settings_path();
  if (!file_writable) {
    if (!path.empty())
      std::fprintf(stderr, "polarity: %s could not be read, so the changed settings are not kept\n",
                   path.c_str());
    return;
  }
  std::string error;
  if (!write_settings_file(path, kept, &error))
    std::fprintf(stderr, "polarity: %s\n", error.c_str());
}

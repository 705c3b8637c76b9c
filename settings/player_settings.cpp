#include "settings/player_settings.h"

#include "settings/settings_file.h"

#include <cstdio>
#include <string>

void load_player_settings() {
  const std::string path = settings_path();
  if (!path.empty()) read_settings_file(path, &settings, stderr);
}

void save_player_settings(const Settings &at_start) {
  const ChangedSettings changed = settings_changed(at_start, settings);
  const std::string path = settings_path();
  if (!changed.any() || path.empty()) return;
  std::string error;
  if (!write_settings_changes(path, settings, changed, &error))
    std::fprintf(stderr, "polarity: %s\n", error.c_str());
}

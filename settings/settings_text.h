// The settings file's text as the game reads it: which line gives each
// setting, what each gives, and a warning for each line that makes no
// sense. Shared by reading the file and by putting changes into it.
#pragma once

#include "settings/config_lines.h"
#include "settings/settings.h"

#include <cstdio>
#include <string>
#include <vector>

// The settings in the file's order: the controls' keys (by Control), then
// these.
enum : int {
  setting_fullscreen = control_count,
  setting_scale,
  setting_sound,
  setting_partner,
  setting_volume,
  setting_reduced_flashing,
  setting_network_line,
  setting_count,
};

// Where a setting stands in the file: its section and name.
struct SettingPlace {
  const char *section;
  const char *name;
};
SettingPlace setting_place(int setting);

// The text split into lines, with the line each setting is read from.
struct SettingsText {
  std::vector<ConfigLine> lines;
  int line_of[setting_count];  // index into lines; -1: no line gives it
};

// Splits text and finds the line of each setting: the first with its name
// under a header of its section. Every other line that makes no sense
// (bytes that are not UTF-8, a line before any section, a header without
// its "]" and the lines under it, a section or a name the game does not
// know, a repeated name) gives one line on warnings, when not null, naming
// path, the line and what is used instead; all bytes that are not UTF-8
// give one line together.
SettingsText scan_settings_text(const std::string &text, const std::string &path,
                                std::FILE *warnings);

// The settings text gives, through Allegro's config routines: the defaults
// but for the lines found; each value that makes no sense gives one line on
// warnings, when not null, and its default.
Settings settings_from_text(const SettingsText &text, const std::string &path, std::FILE *warnings);

// Setting number setting of s as the file writes it: "LEFT", "no", "auto".
std::string setting_value(const Settings &s, int setting);

// The settings file, $XDG_CONFIG_HOME/polarity/polarity.cfg, read and
// written with Allegro's config routines:
//
//   [keys]         p1_up_left p1_down_right p2_up_left p2_down_right
//                  start quit pause = an Allegro key name (LEFT, KEY_LEFT)
//   [display]      fullscreen = yes | no
//                  scale = auto | fill | 1 ... largest_scale
//                  reduced_flashing = yes | no
//                  network_line = yes | no
//   [sound]        enabled = yes | no
//                  volume = 0 ... 100
//   [game]         partner = yes | no
//
// A missing line keeps the default; a line that makes no sense gives one
// warning and the default. Bytes that are not UTF-8 never reach Allegro's
// config routines, whose UTF-8 reader hangs on some: such lines are
// ignored, with one warning for all of them.
#pragma once

#include "settings/settings.h"

#include <cstdio>
#include <string>

// What reading the settings file found.
enum class SettingsFileState {
  missing,     // no file: the defaults; it may be written
  read,        // read, each line taken or warned about; it may be written
  unreadable,  // could not be read or is not text: the defaults; never written
};

// The settings file's path: $XDG_CONFIG_HOME/polarity/polarity.cfg when
// that is an absolute path (a relative one is ignored, as the desktops do), else
// $HOME/.config/polarity/polarity.cfg; "" when there is no HOME either.
std::string settings_path();

// The config line name of control c, such as "p1_up_left".
const char *control_setting_name(Control c);

// Reads the settings file at path into *out, which starts from the
// defaults. Each line that makes no sense, and a file that cannot be read,
// gives one line on warnings naming the file, the line and what is used
// instead. Only a regular file of at most a megabyte is read: a folder, a
// named pipe or a device (a link to /dev/zero) is refused at once.
SettingsFileState read_settings_file(const std::string &path, Settings *out, std::FILE *warnings);

// Which settings a write puts into the file; the file keeps what it says of
// the others.
struct ChangedSettings {
  bool keys[control_count] = {};
  bool fullscreen = false;
  bool scale = false;
  bool sound = false;
  bool partner = false;
  bool volume = false;
  bool reduced_flashing = false;
  bool network_line = false;

  bool any() const;
  bool operator==(const ChangedSettings &) const = default;
};

// Every setting.
ChangedSettings every_setting();

// The settings that differ between before and after.
ChangedSettings settings_changed(const Settings &before, const Settings &after);

// Puts the settings which names, with their values in s, into the file as
// it is on disk now, under a lock on its folder (flock) so that two copies
// of the game never lose each other's changes. Each goes on its own line
// (in place, else under its section's first header, else in a new section
// at the end); every other line is kept as it is. Written whole or not at
// all: a temporary file in the same folder with the old file's mode,
// synced, then renamed over the old one. The folder is made when missing.
// A file that is there but cannot be read, is not text, is not a regular
// file (a folder, a named pipe, a device) or is over a megabyte is left
// alone. A link (settings kept with the player's other dotfiles) is
// written where it points and stays a link.
// Returns false and sets *error when nothing was changed.
bool write_settings_changes(const std::string &path, const Settings &s,
                            const ChangedSettings &which, std::string *error);

// write_settings_changes of every setting.
bool write_settings_file(const std::string &path, const Settings &s, std::string *error);

// The last step of write_settings_file: makes the written temporary file
// the settings file. The game's is sync then rename; tests stand in for it.
using SettingsCommit = bool (*)(const std::string &temporary, const std::string &path);
extern SettingsCommit settings_commit;

// Syncs temporary to the disk, renames it to path and syncs the folder.
// Returns false when the sync or the rename fails. The game's
// settings_commit.
bool sync_and_rename(const std::string &temporary, const std::string &path);

// The controls as set in s, one "name = KEY" line each, as --keys prints
// them.
std::string describe_keys(const Settings &s);

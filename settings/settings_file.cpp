#include "settings/settings_file.h"

#include "plain_files/plain_file.h"
#include "settings/key_names.h"
#include "settings/settings_lock.h"
#include "settings/settings_text.h"

#include <allegro.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr const char *config_folder = "/polarity";
constexpr const char *config_file = "/polarity.cfg";
constexpr mode_t folder_mode = 0755;
constexpr size_t read_chunk = 4096;
// Far more than any settings file the game writes or a player types.
constexpr std::uint64_t largest_settings_file = 1u << 20;

// A file made where none was gets what the umask leaves of this.
constexpr mode_t new_file_mode = 0666;
constexpr mode_t mode_bits = 07777;

// Reads a whole file the game made itself; false with errno set when it
// cannot.
bool read_whole_file(const std::string &path, std::string *bytes) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char chunk[read_chunk];
  ssize_t got;
  while ((got = read(fd, chunk, sizeof chunk)) > 0) bytes->append(chunk, static_cast<size_t>(got));
  const int read_error = errno;
  close(fd);
  errno = read_error;
  return got == 0;
}

// Writes all of bytes to fd; false with errno set when it cannot.
bool write_all(int fd, const std::string &bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t put = write(fd, bytes.data() + done, bytes.size() - done);
    if (put < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<size_t>(put);
  }
  return true;
}

// Text as a settings file is: no NUL and no control character but tab,
// carriage return and line feed.
bool is_text(const std::string &bytes) {
  for (const char c : bytes) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (u < ' ' && c != '\t' && c != '\r' && c != '\n') return false;
  }
  return true;
}

bool make_folder_of(const std::string &path, std::string *error) {
  for (size_t slash = path.find('/', 1); slash != std::string::npos;
       slash = path.find('/', slash + 1)) {
    const std::string folder = path.substr(0, slash);
    if (mkdir(folder.c_str(), folder_mode) != 0 && errno != EEXIST) {
      *error = folder + ": " + std::strerror(errno);
      return false;
    }
  }
  return true;
}

// Puts bytes in place of what the file at path holds.
bool replace_file_bytes(const std::string &path, const std::string &bytes) {
  const int fd = open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
  if (fd < 0) return false;
  const bool written = write_all(fd, bytes);
  return close(fd) == 0 && written;
}

std::string folder_of(const std::string &path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

mode_t current_umask() {
  const mode_t mask = umask(0);
  umask(mask);
  return mask;
}

// Where a write of path goes: path itself, or for a link (settings kept with
// the player's other dotfiles) the file it points to, so that it stays a
// link. A dangling link's target is made.
std::string written_path(const std::string &path) {
  struct stat info;
  if (lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return path;
  if (char *real = realpath(path.c_str(), nullptr)) {
    std::string resolved = real;
    std::free(real);
    return resolved;
  }
  std::vector<char> target(static_cast<size_t>(PATH_MAX) + 1);
  const ssize_t length = readlink(path.c_str(), target.data(), target.size() - 1);
  if (length <= 0) return path;
  const std::string to(target.data(), static_cast<size_t>(length));
  return to[0] == '/' ? to : folder_of(path) + "/" + to;
}

void warn_about_file(const std::string &path, const std::string &why, std::FILE *warnings) {
  if (warnings != nullptr)
    std::fprintf(warnings,
                 "polarity: %s: %s; using the default settings and leaving the file alone\n",
                 path.c_str(), why.c_str());
}

bool is_changed(const ChangedSettings &which, int setting) {
  switch (setting) {
    case setting_fullscreen:
      return which.fullscreen;
    case setting_scale:
      return which.scale;
    case setting_sound:
      return which.sound;
    case setting_partner:
      return which.partner;
    case setting_volume:
      return which.volume;
    case setting_reduced_flashing:
      return which.reduced_flashing;
    case setting_network_line:
      return which.network_line;
    default:
      return which.keys[setting];
  }
}

void copy_setting(const Settings &from, int setting, Settings *to) {
  switch (setting) {
    case setting_fullscreen:
      to->fullscreen = from.fullscreen;
      break;
    case setting_scale:
      to->scale = from.scale;
      break;
    case setting_sound:
      to->sound = from.sound;
      break;
    case setting_partner:
      to->partner = from.partner;
      break;
    case setting_volume:
      to->volume = from.volume;
      break;
    case setting_reduced_flashing:
      to->reduced_flashing = from.reduced_flashing;
      to->flashing_asked = true;
      break;
    case setting_network_line:
      to->network_line = from.network_line;
      break;
    default:
      to->keys[setting] = from.keys[setting];
  }
}

// One round through Allegro's config routines, in the temporary file: the
// line of setting in *text set to value, or one added. Allegro sees only
// the empty lines, the headers and that line; the others are hidden from it
// and put back as they were.
bool put_setting(const std::string &temporary, int setting, const std::string &value,
                 std::string *text) {
  const SettingsText t = scan_settings_text(*text, temporary, nullptr);
  const SettingPlace place = setting_place(setting);
  const size_t count = t.lines.size();
  std::vector<bool> shown(count), separated(count);
  for (size_t i = 0; i < count; ++i)
    shown[i] = t.lines[i].kind == LineKind::empty || t.lines[i].kind == LineKind::header;
  if (t.line_of[setting] >= 0) {
    shown[t.line_of[setting]] = true;
  } else {
    // Allegro adds the line after the lines that follow the section's first
    // header up to an empty one: a header there would take it into its own
    // section, so an empty line goes before it.
    const std::string header = std::string("[") + place.section + "]";
    size_t first = 0;
    while (first < count && !(t.lines[first].kind == LineKind::header &&
                              same_config_name(t.lines[first].name, header)))
      ++first;
    for (size_t i = first + 1; i < count && t.lines[i].kind != LineKind::empty; ++i)
      if (t.lines[i].kind == LineKind::header || t.lines[i].kind == LineKind::broken_header) {
        separated[i] = true;
        break;
      }
  }
  if (!replace_file_bytes(temporary, text_for_allegro(t.lines, shown, separated))) return false;
  push_config_state();
  set_config_file(temporary.c_str());
  set_config_string(place.section, place.name, value.c_str());
  flush_config_file();
  pop_config_state();
  std::string written;
  return read_whole_file(temporary, &written) &&
         restore_hidden_lines(written, t.lines, shown, text);
}

}  // namespace

bool sync_and_rename(const std::string &temporary, const std::string &path) {
  const int fd = open(temporary.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool synced = fsync(fd) == 0;
  close(fd);
  if (!synced || rename(temporary.c_str(), path.c_str()) != 0) return false;
  // The rename itself lasts once the folder is synced.
  const std::string folder = path.substr(0, path.find_last_of('/') + 1);
  const int folder_fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder_fd >= 0) {
    fsync(folder_fd);
    close(folder_fd);
  }
  return true;
}

SettingsCommit settings_commit = sync_and_rename;

std::string settings_path() {
  const char *config_home = std::getenv("XDG_CONFIG_HOME");
  std::string base;
  if (config_home != nullptr && config_home[0] == '/') {
    base = config_home;
  } else {
    const char *home = std::getenv("HOME");
    if (home == nullptr || home[0] == '\0') return "";
    base = std::string(home) + "/.config";
  }
  return base + config_folder + config_file;
}

const char *control_setting_name(Control c) { return setting_place(c).name; }

SettingsFileState read_settings_file(const std::string &path, Settings *out, std::FILE *warnings) {
  *out = Settings{};
  std::string bytes, problem;
  if (!read_plain_file(path, largest_settings_file, &bytes, &problem)) {
    if (errno == ENOENT) return SettingsFileState::missing;
    warn_about_file(path, problem, warnings);
    return SettingsFileState::unreadable;
  }
  if (!is_text(bytes)) {
    warn_about_file(path, "not a settings file (not text)", warnings);
    return SettingsFileState::unreadable;
  }
  *out = settings_from_text(scan_settings_text(bytes, path, warnings), path, warnings);
  return SettingsFileState::read;
}

bool ChangedSettings::any() const { return !(*this == ChangedSettings{}); }

ChangedSettings every_setting() {
  ChangedSettings all;
  for (bool &key : all.keys) key = true;
  all.fullscreen = all.scale = all.sound = all.partner = true;
  all.volume = all.reduced_flashing = all.network_line = true;
  return all;
}

ChangedSettings settings_changed(const Settings &before, const Settings &after) {
  ChangedSettings changed;
  for (int c = 0; c < control_count; ++c) changed.keys[c] = before.keys[c] != after.keys[c];
  changed.fullscreen = before.fullscreen != after.fullscreen;
  changed.scale = before.scale != after.scale;
  changed.sound = before.sound != after.sound;
  changed.partner = before.partner != after.partner;
  changed.volume = before.volume != after.volume;
  // An answer to the first start's question is written even when it keeps
  // the default, so that it is asked once.
  changed.reduced_flashing = before.reduced_flashing != after.reduced_flashing ||
                             before.flashing_asked != after.flashing_asked;
  changed.network_line = before.network_line != after.network_line;
  return changed;
}

bool write_settings_changes(const std::string &path, const Settings &s,
                            const ChangedSettings &which, std::string *error) {
  if (!make_folder_of(path, error)) return false;
  const SettingsLock lock(folder_of(path), settings_lock_wait_ms);
  if (!lock.held()) {
    *error = lock.error() + "; the changed settings are not kept";
    return false;
  }
  std::string text, problem;
  mode_t mode = new_file_mode & ~current_umask();
  struct stat info;
  if (stat(path.c_str(), &info) == 0) mode = info.st_mode & mode_bits;
  if (!read_plain_file(path, largest_settings_file, &text, &problem) && errno != ENOENT) {
    *error = path + ": " + problem + "; the changed settings are not kept";
    return false;
  }
  if (!is_text(text)) {
    *error = path + ": not a settings file (not text); it is left alone";
    return false;
  }
  Settings expected = settings_from_text(scan_settings_text(text, path, nullptr), path, nullptr);

  const std::string target = written_path(path);
  std::vector<char> temporary(target.begin(), target.end());
  const std::string pattern = ".XXXXXX";
  temporary.insert(temporary.end(), pattern.begin(), pattern.end());
  temporary.push_back('\0');
  const int fd = mkstemp(temporary.data());
  if (fd < 0) {
    *error = path + ": " + std::strerror(errno);
    return false;
  }
  const std::string temporary_path = temporary.data();
  bool complete = fchmod(fd, mode) == 0;
  close(fd);
  for (int setting = 0; complete && setting < setting_count; ++setting) {
    if (!is_changed(which, setting)) continue;
    complete = put_setting(temporary_path, setting, setting_value(s, setting), &text);
    copy_setting(s, setting, &expected);
  }
  // The last round wrote Allegro's text; the file is to hold the restored.
  complete = complete && replace_file_bytes(temporary_path, text);
  if (complete) {
    // Allegro says nothing of a failed write: read it back.
    std::string written;
    complete =
        read_whole_file(temporary_path, &written) && written == text &&
        settings_from_text(scan_settings_text(written, path, nullptr), path, nullptr) == expected;
  }
  if (!complete || !settings_commit(temporary_path, target)) {
    unlink(temporary_path.c_str());
    *error = path + ": the new settings could not be written whole; the old file is kept";
    return false;
  }
  return true;
}

bool write_settings_file(const std::string &path, const Settings &s, std::string *error) {
  return write_settings_changes(path, s, every_setting(), error);
}

std::string describe_keys(const Settings &s) {
  std::string text;
  for (int c = 0; c < control_count; ++c)
    text += std::string(setting_place(c).name) + " = " + key_display_name(s.keys[c]) + "\n";
  return text;
}

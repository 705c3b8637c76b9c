#include "settings/settings_file.h"

#include "command_line/command_line.h"
#include "settings/key_names.h"

#include <allegro.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <strings.h>
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <vector>

namespace {

constexpr const char *keys_section = "keys";
constexpr const char *display_section = "display";
constexpr const char *sound_section = "sound";
constexpr const char *fullscreen_name = "fullscreen";
constexpr const char *scale_name = "scale";
constexpr const char *sound_name = "enabled";
constexpr const char *game_section = "game";
constexpr const char *partner_name = "partner";
constexpr const char *automatic_scale = "auto";
constexpr const char *config_folder = "/polarity";
constexpr const char *config_file = "/polarity.cfg";
constexpr mode_t folder_mode = 0755;
constexpr size_t read_chunk = 4096;

constexpr const char *control_names[control_count] = {
    "p1_up_left", "p1_down_right", "p2_up_left", "p2_down_right", "start", "quit", "pause",
};

// Keys kept for the player's own keys, never a control's.
constexpr int reserved_keys[] = {KEY_M, KEY_F12, KEY_F11};

const char *yes_no(bool on) { return on ? "yes" : "no"; }

// Reads a whole file; false with errno set when it cannot.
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

// One warning line about one line of the file.
class Warner {
 public:
  Warner(const std::string &path, std::FILE *out) : path_(path), out_(out) {}
  void line(const char *section, const char *name, const char *value, const std::string &why,
            const std::string &instead) const {
    if (out_ == nullptr) return;
    std::fprintf(out_, "polarity: %s: \"[%s] %s = %s\": %s; using %s\n", path_.c_str(), section,
                 name, value, why.c_str(), instead.c_str());
  }
  void file(const std::string &why) const {
    if (out_ != nullptr)
      std::fprintf(out_,
                   "polarity: %s: %s; using the default settings and leaving the file alone\n",
                   path_.c_str(), why.c_str());
  }

 private:
  const std::string &path_;
  std::FILE *out_;
};

// yes/no (also true/false, on/off, 1/0) into *on; false for anything else.
bool parse_yes_no(const char *text, bool *on) {
  static const char *const yes[] = {"yes", "true", "on", "1"};
  static const char *const no[] = {"no", "false", "off", "0"};
  for (const char *word : yes)
    if (strcasecmp(text, word) == 0) return *on = true, true;
  for (const char *word : no)
    if (strcasecmp(text, word) == 0) return *on = false, true;
  return false;
}

void read_yes_no(const Warner &warn, const char *section, const char *name, bool *value) {
  const char *text = get_config_string(section, name, nullptr);
  if (text == nullptr) return;
  if (!parse_yes_no(text, value)) warn.line(section, name, text, "not yes or no", yes_no(*value));
}

void read_scale(const Warner &warn, Settings *out) {
  const char *text = get_config_string(display_section, scale_name, nullptr);
  if (text == nullptr || strcasecmp(text, automatic_scale) == 0) return;
  char *end = nullptr;
  const long scale = std::strtol(text, &end, 10);
  if (end != text && *end == '\0' && scale >= 1 && scale <= largest_scale) {
    out->scale = static_cast<int>(scale);
    return;
  }
  warn.line(display_section, scale_name, text,
            "not auto or a whole number from 1 to " + std::to_string(largest_scale),
            automatic_scale);
}

bool is_reserved(int code) {
  for (const int reserved : reserved_keys)
    if (code == reserved) return true;
  return false;
}

// The keys: first those the file names, in the order of the controls, then
// the defaults of the others; a key already taken leaves its control with
// no key rather than two controls on one key.
void read_keys(const Warner &warn, Settings *out) {
  const Settings defaults;
  bool given[control_count] = {};
  std::string written[control_count];
  for (int c = 0; c < control_count; ++c) {
    const char *text = get_config_string(keys_section, control_names[c], nullptr);
    if (text == nullptr) continue;
    written[c] = text;
    if (is_no_key_name(text)) {
      out->keys[c] = 0;  // left without a key on purpose
      given[c] = true;
      continue;
    }
    const int code = key_from_name(text);
    const std::string instead = key_display_name(defaults.keys[c]);
    if (code == 0) {
      warn.line(keys_section, control_names[c], text, "no key of that name", instead);
    } else if (is_reserved(code)) {
      warn.line(keys_section, control_names[c], text, "kept for sound, full screen and screenshots",
                instead);
    } else {
      out->keys[c] = code;
      given[c] = true;
    }
  }
  int owner[KEY_MAX];
  std::fill(std::begin(owner), std::end(owner), -1);
  for (const bool pass_given : {true, false}) {
    for (int c = 0; c < control_count; ++c) {
      if (given[c] != pass_given) continue;
      const int code = out->keys[c];
      if (code == 0) continue;
      if (owner[code] < 0) {
        owner[code] = c;
        continue;
      }
      // Name the line that made the clash: this one, or the one that took
      // this control's default key.
      const int by = given[c] ? c : owner[code];
      const std::string why = key_display_name(code) + " is also " +
                              control_names[given[c] ? owner[code] : c] + "'s key";
      warn.line(keys_section, control_names[by], written[by].c_str(), why,
                std::string("no key for ") + control_names[c]);
      out->keys[c] = 0;
    }
  }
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

// old with a blank line before each section that lacks one: Allegro adds a
// new line at the first blank line after its section's start, which
// without one would land in the next section.
std::string separate_sections(const std::string &old) {
  std::string out;
  bool after_blank = true;
  size_t start = 0;
  while (start < old.size()) {
    size_t end = old.find('\n', start);
    end = end == std::string::npos ? old.size() : end + 1;
    const std::string line = old.substr(start, end - start);
    const size_t first = line.find_first_not_of(" \t\r\n");
    if (first != std::string::npos && line[first] == '[' && !after_blank) out += '\n';
    after_blank = first == std::string::npos;
    out += line;
    if (end == old.size() && line.back() != '\n') out += '\n';
    start = end;
  }
  return out;
}

// Puts s into the config in force.
void set_all(const Settings &s) {
  for (int c = 0; c < control_count; ++c)
    set_config_string(keys_section, control_names[c], key_display_name(s.keys[c]).c_str());
  set_config_string(display_section, fullscreen_name, yes_no(s.fullscreen));
  set_config_string(display_section, scale_name,
                    s.scale == 0 ? automatic_scale : std::to_string(s.scale).c_str());
  set_config_string(sound_section, sound_name, yes_no(s.sound));
  set_config_string(game_section, partner_name, yes_no(s.partner));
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

const char *control_setting_name(Control c) { return control_names[c]; }

SettingsFileState read_settings_file(const std::string &path, Settings *out, std::FILE *warnings) {
  *out = Settings{};
  const Warner warn(path, warnings);
  std::string bytes;
  if (!read_whole_file(path, &bytes)) {
    if (errno == ENOENT) return SettingsFileState::missing;
    warn.file(std::string("cannot be read: ") + std::strerror(errno));
    return SettingsFileState::unreadable;
  }
  if (!is_text(bytes)) {
    warn.file("not a settings file (not text)");
    return SettingsFileState::unreadable;
  }
  push_config_state();
  set_config_data(bytes.data(), static_cast<int>(bytes.size()));
  read_keys(warn, out);
  read_yes_no(warn, display_section, fullscreen_name, &out->fullscreen);
  read_scale(warn, out);
  read_yes_no(warn, sound_section, sound_name, &out->sound);
  read_yes_no(warn, game_section, partner_name, &out->partner);
  pop_config_state();
  return SettingsFileState::read;
}

bool write_settings_file(const std::string &path, const Settings &s, std::string *error) {
  if (!make_folder_of(path, error)) return false;
  std::string old_bytes;
  if (!read_whole_file(path, &old_bytes) && errno != ENOENT) {
    *error = path + ": " + std::strerror(errno);
    return false;
  }
  std::vector<char> temporary(path.begin(), path.end());
  const std::string pattern = ".XXXXXX";
  temporary.insert(temporary.end(), pattern.begin(), pattern.end());
  temporary.push_back('\0');
  const int fd = mkstemp(temporary.data());
  if (fd < 0) {
    *error = path + ": " + std::strerror(errno);
    return false;
  }
  const std::string temporary_path = temporary.data();
  const bool copied = write_all(fd, separate_sections(old_bytes));
  close(fd);

  // Allegro writes the config back to its file when changed and flushed.
  bool complete = copied;
  if (complete) {
    push_config_state();
    set_config_file(temporary_path.c_str());
    set_all(s);
    flush_config_file();
    pop_config_state();
    // Allegro says nothing of a failed write: read it back.
    Settings written;
    complete = read_settings_file(temporary_path, &written, nullptr) == SettingsFileState::read &&
               written == s;
  }
  if (!complete || !settings_commit(temporary_path, path)) {
    unlink(temporary_path.c_str());
    *error = path + ": the new settings could not be written whole; the old file is kept";
    return false;
  }
  return true;
}

std::string describe_keys(const Settings &s) {
  std::string text;
  for (int c = 0; c < control_count; ++c)
    text += std::string(control_names[c]) + " = " + key_display_name(s.keys[c]) + "\n";
  return text;
}

// libFuzzer target: bytes as the settings file, through the game's whole
// way with it: read, a change as M or F11 makes it (by the bytes' length:
// the sound, full screen, or both), written into the file, read back. A
// file read as text must take the change: the change reads back, every
// other setting and every other line stays, every warning is one line
// naming the file. A file refused must be left alone. Anything else, a
// hang or any sanitizer report is a finding.
#include "headless.h"
#include "settings/config_lines.h"
#include "settings/settings_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string folder, path;

[[noreturn]] void finding(const char *what, const std::string &detail) {
  std::fprintf(stderr, "settings finding: %s\n%s\n", what, detail.c_str());
  std::abort();
}

std::string file_bytes() {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The settings read from the file, and the warnings they gave.
struct Reading {
  SettingsFileState state;
  Settings settings;
  std::string warnings;
};

Reading read_file() {
  Reading r;
  char *buffer = nullptr;
  size_t size = 0;
  std::FILE *warnings = open_memstream(&buffer, &size);
  r.state = read_settings_file(path, &r.settings, warnings);
  std::fclose(warnings);
  r.warnings.assign(buffer, size);
  std::free(buffer);
  return r;
}

// Each warning is one line that names the file.
void check_warnings(const std::string &warnings) {
  const std::string start = "polarity: " + path;
  for (size_t at = 0; at < warnings.size();) {
    const size_t end = warnings.find('\n', at);
    if (end == std::string::npos) finding("a warning without its line end:", warnings);
    if (warnings.compare(at, start.size(), start) != 0)
      finding("a warning that does not name the file:", warnings);
    at = end + 1;
  }
}

// Whether every line of before but those of the changed settings stands
// in after, in the same order.
bool keeps_lines(const std::vector<ConfigLine> &before, const std::vector<ConfigLine> &after,
                 const std::vector<bool> &changed_line) {
  size_t at = 0;
  for (size_t i = 0; i < before.size(); ++i) {
    if (changed_line[i]) continue;
    while (at < after.size() && after[at].text != before[i].text) ++at;
    if (at == after.size()) return false;
    ++at;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  start_headless_allegro();
  char pattern[] = "/tmp/polarity-fuzz-settings-XXXXXX";
  if (mkdtemp(pattern) == nullptr) std::abort();
  folder = pattern;
  if (mkdir((folder + "/polarity").c_str(), 0755) != 0) std::abort();
  path = folder + "/polarity/polarity.cfg";
  // The disk's sync is not under test, and would slow every run.
  settings_commit = [](const std::string &temporary, const std::string &to) {
    return std::rename(temporary.c_str(), to.c_str()) == 0;
  };
  std::atexit([] { std::system(("rm -rf '" + folder + "'").c_str()); });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char *>(data), size);
  std::string error;
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
  const Reading before = read_file();
  check_warnings(before.warnings);

  ChangedSettings which;
  which.sound = size % 3 != 1;
  which.fullscreen = size % 3 != 0;
  Settings now = before.settings;
  now.sound = !now.sound;
  now.fullscreen = !now.fullscreen;
  const bool written = write_settings_changes(path, now, which, &error);
  const std::string after_bytes = file_bytes();

  if (before.state != SettingsFileState::read) {
    if (written || after_bytes != bytes) finding("a refused file was written:", after_bytes);
    return 0;
  }
  if (!written) finding("a change could not be written:", error);
  const Reading after = read_file();
  check_warnings(after.warnings);
  Settings expected = before.settings;
  if (which.sound) expected.sound = now.sound;
  if (which.fullscreen) expected.fullscreen = now.fullscreen;
  if (after.state != SettingsFileState::read || !(after.settings == expected))
    finding("the change did not read back as written:", after_bytes);

  // The lines of the changed settings may change; no other line may.
  const std::vector<ConfigLine> old_lines = split_config_lines(bytes);
  const std::vector<ConfigLine> new_lines = split_config_lines(after_bytes);
  std::vector<bool> changed_line(old_lines.size());
  const char *const names[] = {"enabled", "fullscreen"};
  const bool changed[] = {which.sound, which.fullscreen};
  for (size_t i = 0; i < old_lines.size(); ++i)
    for (int n = 0; n < 2; ++n)
      if (changed[n] && old_lines[i].kind == LineKind::entry &&
          same_config_name(old_lines[i].name, names[n]))
        changed_line[i] = true;
  if (!keeps_lines(old_lines, new_lines, changed_line))
    finding("a line of the file was lost:", after_bytes);
  return 0;
}

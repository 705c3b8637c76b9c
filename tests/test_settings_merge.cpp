// Putting the settings the player changed into the settings file as it is
// on disk: the other lines kept, the right section, the file's mode, the
// lock against a second copy of the game, and bytes that hung the game.
#include "settings/config_lines.h"
#include "settings/settings_file.h"

#include <gtest/gtest.h>

#include "settings_fixture.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// How long a read or a write may take before the test calls it a hang.
constexpr unsigned hang_seconds = 10;

// The lines of text as the settings file splits them.
std::vector<std::string> lines_of(const std::string &text) {
  std::vector<std::string> out;
  for (const ConfigLine &line : split_config_lines(text)) out.push_back(line.text);
  return out;
}

// Whether every line of before but those holding one of dropped stands in
// after, in the same order.
bool keeps_lines(const std::string &before, const std::string &after,
                 const std::vector<std::string> &dropped) {
  const std::vector<std::string> old_lines = lines_of(before), new_lines = lines_of(after);
  size_t at = 0;
  for (const std::string &line : old_lines) {
    bool drop = false;
    for (const std::string &d : dropped) drop = drop || line.find(d) != std::string::npos;
    if (drop) continue;
    while (at < new_lines.size() && new_lines[at] != line) ++at;
    if (at == new_lines.size()) return false;
    ++at;
  }
  return true;
}

class SettingsMergeTest : public SettingsFileTest {
 protected:
  // M pressed in a game that started with s.
  static ChangedSettings sound_only() {
    ChangedSettings which;
    which.sound = true;
    return which;
  }
  // Runs body in a child process, which fails the test when it does not
  // end within hang_seconds or ends with a status other than 0.
  template <typename Body>
  void in_child(const char *what, Body body) {
    std::fflush(nullptr);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      alarm(hang_seconds);
      _exit(body() ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_FALSE(WIFSIGNALED(status) && WTERMSIG(status) == SIGALRM) << what << ": hangs";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << what << ": status " << status;
  }
};

TEST_F(SettingsMergeTest, OnlyTheChangedSettingIsWrittenAndEveryOtherLineIsKept) {
  const std::string old_text =
      "# my keys, swapped\n"
      "[keys]\n"
      "p1_up_left = RIGHT\n"  // takes p1_down_right's key: never to be written
      "p2_up_left=KEY_J   \n"
      "p2_upleft = K\n"
      "\n"
      "[display]\n"
      "fullscreen = no\n"
      "[sound]\n"
      "enabled = yes\n"
      "[extra]\n"
      "kept=1\n";
  write_file(old_text);
  Settings loaded;
  ASSERT_EQ(read(&loaded), SettingsFileState::read);
  EXPECT_EQ(loaded.keys[control_p1_down_right], 0);
  Settings now = loaded;
  now.sound = false;
  now.fullscreen = true;  // as loaded at start would have it otherwise: not changed here
  std::string error;
  ASSERT_TRUE(write_settings_changes(path_, now, sound_only(), &error)) << error;
  const std::string text = file_text();
  EXPECT_TRUE(keeps_lines(old_text, text, {"enabled"})) << text;
  EXPECT_NE(text.find("[sound]\nenabled = no\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("p1_down_right"), std::string::npos) << "a key taken by a line: " << text;
  EXPECT_EQ(lines_of(text).size(), lines_of(old_text).size()) << text;
  Settings again;
  EXPECT_EQ(read(&again), SettingsFileState::read);
  Settings expected = loaded;
  expected.sound = false;
  EXPECT_EQ(again, expected) << text;
  EXPECT_EQ(files_in_folder(), 1) << "no temporary left";
}

TEST_F(SettingsMergeTest, EachChangeLandsUnderItsOwnSection) {
  struct Case {
    const char *what;
    const char *text;        // nullptr: no file
    bool fullscreen, sound;  // the changes: full screen off, sound off
  };
  const Case cases[] = {
      {"no file", nullptr, true, true},
      {"ends in an empty [display]", "[keys]\nquit = Q\n[display]\n", true, false},
      {"ends in an empty [display] without a line end", "[keys]\nquit = Q\n[display]", true, true},
      {"ends in an empty [sound]", "[keys]\nquit = Q\n[sound]\n", true, true},
      {"an empty [display] right before [sound]", "[display]\n[sound]\nenabled = yes\n", true,
       true},
      {"[sound] right before [display], then [keys]", "[sound]\n[display]\n[keys]\nquit = Q", true,
       true},
      {"sections in capitals, a comment after a header", "[SOUND] # mine\n[Display]\n", true, true},
      {"the section twice", "[sound]\n[display]\nscale = 2\n[sound]\nenabled = yes\n", true, true},
      {"a broken header right after the section", "[sound]\n[display\nfullscreen = yes\n", true,
       true},
      {"an unknown section after it", "[display]\n[extra]\nx = 1\n", true, true},
      {"the lines only before any section", "enabled = yes\nfullscreen = yes\n", true, true},
      {"CR line ends", "[display]\r[sound]\rscale = 2\r", true, true},
      // Found by fuzz_settings: Allegro writes a header's words back glued
      // to it, which made it no header.
      {"words after the header, no line end", "[SOUND] STOP:::::ful:::", true, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    std::remove(path_.c_str());
    std::string old_text;
    if (c.text != nullptr) write_file(old_text = c.text);
    Settings before;
    read(&before);
    Settings now = before;
    now.fullscreen = !c.fullscreen;
    now.sound = !c.sound;
    ChangedSettings which;
    which.fullscreen = c.fullscreen;
    which.sound = c.sound;
    std::string error;
    ASSERT_TRUE(write_settings_changes(path_, now, which, &error)) << error;
    Settings after;
    EXPECT_EQ(read(&after), SettingsFileState::read);
    EXPECT_EQ(after.fullscreen, c.fullscreen ? false : before.fullscreen) << file_text();
    EXPECT_EQ(after.sound, c.sound ? false : before.sound) << file_text();
    EXPECT_EQ(after.scale, before.scale) << file_text();
    EXPECT_TRUE(keeps_lines(old_text, file_text(), {"enabled", "fullscreen"})) << file_text();
  }
}

TEST_F(SettingsMergeTest, TheFileKeepsItsMode) {
  const mode_t was = umask(022);
  struct Case {
    mode_t before;  // 0: no file
    mode_t after;
  };
  for (const Case c : {Case{0644, 0644}, Case{0640, 0640}, Case{0600, 0600}, Case{0, 0644}}) {
    SCOPED_TRACE(c.before);
    std::remove(path_.c_str());
    if (c.before != 0) {
      write_file("[sound]\nenabled = yes\n");
      ASSERT_EQ(chmod(path_.c_str(), c.before), 0);
    }
    Settings now;
    now.sound = false;
    std::string error;
    ASSERT_TRUE(write_settings_changes(path_, now, sound_only(), &error)) << error;
    struct stat info;
    ASSERT_EQ(stat(path_.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, c.after);
  }
  umask(was);
}

// True once process pid is seen asleep with folder open, as the lock's
// retry loop sleeps; false when it ends first or seconds pass.
bool seen_waiting_for_lock(pid_t pid, const std::string &folder, int seconds) {
  const std::string proc = "/proc/" + std::to_string(pid);
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (std::chrono::steady_clock::now() < give_up) {
    std::string state;
    std::ifstream(proc + "/stat") >> state >> state >> state;  // pid, (name), state
    if (state.empty() || state == "Z") return false;
    bool open = false;
    std::error_code ec;
    for (const auto &fd : std::filesystem::directory_iterator(proc + "/fd", ec))
      open = open || std::filesystem::equivalent(fd.path(), folder, ec);
    std::string wchan;
    std::ifstream(proc + "/wchan") >> wchan;
    if (open && wchan.find("nanosleep") != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

// A second copy of the game writing while this one holds the lock waits,
// then puts its change into the file as this one left it.
TEST_F(SettingsMergeTest, AWriteWaitsForTheLockAndMergesWithWhatTheOtherWrote) {
  write_file("[display]\nfullscreen = yes\n");
  const std::string folder = folder_ + "/polarity";
  const int lock = open(folder.c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(lock, 0);
  ASSERT_EQ(flock(lock, LOCK_EX), 0);
  std::fflush(nullptr);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    close(lock);
    alarm(hang_seconds);
    Settings now;
    now.sound = false;
    std::string error;
    _exit(write_settings_changes(path_, now, sound_only(), &error) ? 0 : 1);
  }
  // Seen refused: the child holds the folder open and sleeps, which it does
  // only between tries at a lock someone else holds.
  ASSERT_TRUE(seen_waiting_for_lock(pid, folder, 60)) << "never seen waiting for the lock";
  int status = 0;
  EXPECT_EQ(waitpid(pid, &status, WNOHANG), 0) << "wrote without the lock";
  EXPECT_EQ(file_text(), "[display]\nfullscreen = yes\n");
  // This copy's own change, as the game writes it: temporary and rename.
  const std::string mine = path_ + ".mine";
  std::ofstream(mine) << "[display]\nfullscreen = no\n";
  ASSERT_EQ(rename(mine.c_str(), path_.c_str()), 0);
  close(lock);
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  Settings got;
  EXPECT_EQ(read(&got), SettingsFileState::read);
  EXPECT_FALSE(got.fullscreen) << file_text();
  EXPECT_FALSE(got.sound) << file_text();
}

// Bytes that hung the game in Allegro's UTF-8 reader, and others it reads
// past the end of a line or the file: read, changed, written and read back
// in a child process that must end well within its bound.
TEST_F(SettingsMergeTest, BytesThatAreNotUtf8NeitherHangNorAreLost) {
  struct Case {
    std::string bytes;
    const char *warning;  // the one warning line says this
  };
  const Case cases[] = {
      {"\xfe\x99\x93\x93\x8c\x9c\x8d", ":1: not UTF-8 text (byte 0xFE)"},
      {"\xff\x80\x80\x80\x80\x80\x80\x80", "(byte 0xFF)"},
      {"\xfc\x84\x80\x80\x80\x80", "(byte 0xFC)"},  // U+40000000 in the old six-byte form
      {"\xfd\xbf\xbf\xbf\xbf\xbf", "(byte 0xFD)"},
      {"\xf8\x88\x80\x80\x80", "(byte 0xF8)"},
      {"\xf7\xbf\xbf\xbf", "(byte 0xF7)"},
      {"\xf5\x80\x80\x80", "(byte 0xF5)"},
      {"\xf4\x90\x80\x80", "(byte 0xF4)"},  // past U+10FFFF
      {"[keys]\np1_up_left = \xfe\x99\x93\x93\x8c\x9c\x8d\n", ":2: not UTF-8 text (byte 0xFE)"},
      {"[sound]\nenabled = yes \xe9", ":2: not UTF-8 text (byte 0xE9)"},  // a lead byte at the end
      {"# \xc0\xaf overlong\n[sound]\nenabled = yes\n", ":1: not UTF-8 text (byte 0xC0)"},
      {"# \xe0\x9f\xbf overlong\n", "(byte 0xE0)"},
      {"# \xed\xa0\x80 surrogate\n[sound]\n", "(byte 0xED)"},
      {"# \xe2\x82\n", "(byte 0xE2)"},  // cut short
      {"[sound\xfe]\n# its lines stay out of any section\n", ":1: not UTF-8 text (byte 0xFE)"},
      {"\xef\xbb\xbf[sound]\n", ":1: \"\xef\xbb\xbf[sound]\": before any [section]"},
  };
  for (const Case &c : cases) {
    const std::string &bytes = c.bytes;
    SCOPED_TRACE(testing::PrintToString(bytes));
    std::remove(path_.c_str());
    write_file(bytes);
    in_child("read", [&] {
      Settings got;
      return read(&got) == SettingsFileState::read;
    });
    if (HasFailure()) return;  // the reading below would hang too
    Settings read_here;
    EXPECT_EQ(read(&read_here), SettingsFileState::read);
    EXPECT_NE(warnings().find(c.warning), std::string::npos) << warnings();
    EXPECT_EQ(warning_lines(), 1) << warnings();
    in_child("changed and written", [&] {
      Settings now;
      now.sound = false;
      std::string error;
      return write_settings_changes(path_, now, sound_only(), &error);
    });
    Settings got;
    EXPECT_EQ(read(&got), SettingsFileState::read);
    EXPECT_FALSE(got.sound) << file_text();
    EXPECT_TRUE(keeps_lines(bytes, file_text(), {"enabled"})) << "the bytes are kept";
  }
}

// The edges of UTF-8 on both sides: the last and first sequences of each
// range are taken, their neighbours outside it are not.
TEST(Utf8Check, TheEdgesOfEachRange) {
  struct Case {
    std::string bytes;
    bool utf8;
  };
  const Case cases[] = {
      {"\x7f", true},
      {"\xc2\x80", true},
      {"\xc1\xbf", false},
      {"\xdf\xbf", true},
      {"\xe0\xa0\x80", true},
      {"\xe0\x9f\xbf", false},
      {"\xed\x9f\xbf", true},
      {"\xed\xa0\x80", false},
      {"\xee\x80\x80", true},
      {"\xef\xbf\xbf", true},
      {"\xf0\x90\x80\x80", true},
      {"\xf0\x8f\xbf\xbf", false},
      {"\xf4\x8f\xbf\xbf", true},
      {"\xf4\x90\x80\x80", false},
      {"\xf5\x80\x80\x80", false},
      {"\x80", false},
      {"\xe2\x82", false},
      {"\xe2\x82\x41", false},
      {"a\xe2\x82\xac", true},
  };
  for (const Case &c : cases) {
    size_t bad = 99;
    EXPECT_EQ(is_utf8(c.bytes, &bad), c.utf8) << testing::PrintToString(c.bytes);
    if (!c.utf8) {
      EXPECT_EQ(bad, 0u) << testing::PrintToString(c.bytes);
    }
  }
}

TEST_F(SettingsMergeTest, KeysOfAFileWithBadBytesPrintsTheKeys) {
  write_file("\xfe\x99\x93\x93\x8c\x9c\x8d");
  const std::string out = folder_ + "/keys.out", err = folder_ + "/keys.err";
  const std::string command = "HOME='" + folder_ + "' XDG_CONFIG_HOME=" + folder_ + " timeout " +
                              std::to_string(hang_seconds) + " '" + POLARITY_BINARY +
                              "' --keys >'" + out + "' 2>'" + err + "'";
  const int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "124: it hung";
  std::ifstream in(out);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str(), describe_keys(Settings{}));
}

}  // namespace

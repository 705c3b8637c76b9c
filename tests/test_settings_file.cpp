// The settings file: what each kind of file gives, the warnings, and
// writing it whole or not at all.
#include "settings/key_names.h"
#include "settings/player_settings.h"
#include "settings/settings_file.h"

#include <gtest/gtest.h>

#include "headless.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace {

// A scratch folder with the settings file in it, and the warnings caught.
class SettingsFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    start_headless_allegro();
    char pattern[] = "/tmp/polarity-settings-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder_ = pattern;
    path_ = folder_ + "/polarity/polarity.cfg";
    warnings_ = std::tmpfile();
    settings_commit = sync_and_rename;
  }
  void TearDown() override {
    std::fclose(warnings_);
    settings_commit = sync_and_rename;
    std::system(("rm -rf '" + folder_ + "'").c_str());
  }

  void write_file(const std::string &text) {
    mkdir((folder_ + "/polarity").c_str(), 0755);
    std::ofstream(path_, std::ios::binary) << text;
  }
  std::string file_text() const {
    std::ifstream in(path_, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  SettingsFileState read(Settings *out) {
    std::rewind(warnings_);
    ftruncate(fileno(warnings_), 0);
    return read_settings_file(path_, out, warnings_);
  }
  std::string warnings() const {
    std::fflush(warnings_);
    std::rewind(warnings_);
    std::string text;
    for (int c; (c = std::fgetc(warnings_)) != EOF;) text += static_cast<char>(c);
    return text;
  }
  int warning_lines() const {
    const std::string text = warnings();
    return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
  }
  // The files in the settings folder, to see no temporary is left behind.
  int files_in_folder() const {
    const std::string command = "ls -A '" + folder_ + "/polarity' | wc -l";
    std::FILE *ls = popen(command.c_str(), "r");
    int count = -1;
    if (ls != nullptr && std::fscanf(ls, "%d", &count) != 1) count = -1;
    if (ls != nullptr) pclose(ls);
    return count;
  }

  std::string folder_, path_;
  std::FILE *warnings_ = nullptr;
};

Settings swapped_players() {
  Settings s;
  s.keys[control_p1_up_left] = KEY_A;
  s.keys[control_p1_down_right] = KEY_D;
  s.keys[control_p2_up_left] = KEY_LEFT;
  s.keys[control_p2_down_right] = KEY_RIGHT;
  return s;
}

TEST_F(SettingsFileTest, EachKindOfFileGivesItsDocumentedSettings) {
  Settings defaults;
  Settings swapped = swapped_players();
  Settings chosen = swapped;
  chosen.fullscreen = false;
  chosen.scale = 3;
  chosen.sound = false;
  chosen.keys[control_pause] = KEY_PAUSE;
  Settings unknown_key_name;  // p2_up_left falls back to its default, A
  Settings clash;             // the second line on LEFT has no key
  clash.keys[control_p2_up_left] = 0;
  Settings takes_a_default;  // quit on ENTER leaves start without one
  takes_a_default.keys[control_quit] = KEY_ENTER;
  takes_a_default.keys[control_start] = 0;

  struct Case {
    const char *what;
    const char *text;  // nullptr: no file
    SettingsFileState state;
    const Settings &expected;
    int warnings;
    const char *named;  // what the warning must name
  };
  const Case cases[] = {
      {"missing", nullptr, SettingsFileState::missing, defaults, 0, ""},
      {"empty", "", SettingsFileState::read, defaults, 0, ""},
      {"players swapped, both name forms",
       "[keys]\np1_up_left = KEY_A\np1_down_right = d\np2_up_left = LEFT\np2_down_right = "
       "key_right\n",
       SettingsFileState::read, swapped, 0, ""},
      {"every line",
       "# mine\n[keys]\np1_up_left = A\np1_down_right = D\np2_up_left = LEFT\np2_down_right = "
       "RIGHT\nstart = ENTER\nquit = ESC\npause = PAUSE\n[display]\nfullscreen = no\nscale = "
       "3\n[sound]\nenabled = off\n",
       SettingsFileState::read, chosen, 0, ""},
      {"unknown key name", "[keys]\np2_up_left = SPOON\n", SettingsFileState::read,
       unknown_key_name, 1, "\"[keys] p2_up_left = SPOON\": no key of that name; using A"},
      {"a key kept for the player's own keys", "[keys]\np2_up_left = M\n", SettingsFileState::read,
       unknown_key_name, 1, "p2_up_left = M"},
      {"two controls on one key", "[keys]\np1_up_left = LEFT\np2_up_left = LEFT\n",
       SettingsFileState::read, clash, 1,
       "\"[keys] p2_up_left = LEFT\": LEFT is also p1_up_left's key; using no key for p2_up_left"},
      {"a line takes another control's default", "[keys]\nquit = ENTER\n", SettingsFileState::read,
       takes_a_default, 1, "\"[keys] quit = ENTER\""},
      {"scale 0", "[display]\nscale = 0\n", SettingsFileState::read, defaults, 1,
       "\"[display] scale = 0\": not auto or a whole number from 1 to 16; using auto"},
      {"scale too large", "[display]\nscale = 17\n", SettingsFileState::read, defaults, 1,
       "scale = 17"},
      {"not yes or no", "[display]\nfullscreen = maybe\n[sound]\nenabled = loud\n",
       SettingsFileState::read, defaults, 2,
       "\"[sound] enabled = loud\": not yes or no; using yes"},
      {"garbled: not text", "[keys]\np1_up_left = \x01\x02\xff\x7f A\n",
       SettingsFileState::unreadable, defaults, 1, "not text"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    std::remove(path_.c_str());
    if (c.text != nullptr) write_file(c.text);
    Settings got = swapped;  // anything: reading starts from the defaults
    EXPECT_EQ(read(&got), c.state);
    EXPECT_EQ(got, c.expected) << describe_keys(got);
    EXPECT_EQ(warning_lines(), c.warnings) << warnings();
    EXPECT_NE(warnings().find(c.named), std::string::npos) << warnings();
    if (c.warnings > 0) {
      EXPECT_NE(warnings().find(path_), std::string::npos) << "names the file";
    }
  }
}

TEST_F(SettingsFileTest, AFileThatCannotBeReadIsNeverWritten) {
  // A folder where the file should be: root reads through chmod 000.
  ASSERT_EQ(mkdir((folder_ + "/polarity").c_str(), 0755), 0);
  ASSERT_EQ(mkdir(path_.c_str(), 0755), 0);
  Settings got;
  got.sound = false;
  EXPECT_EQ(read(&got), SettingsFileState::unreadable);
  EXPECT_EQ(got, Settings{});
  EXPECT_EQ(warning_lines(), 1);
  EXPECT_NE(warnings().find("leaving the file alone"), std::string::npos) << warnings();

  std::string error;
  EXPECT_FALSE(write_settings_file(path_, swapped_players(), &error));
  struct stat info;
  ASSERT_EQ(stat(path_.c_str(), &info), 0);
  EXPECT_TRUE(S_ISDIR(info.st_mode)) << "left alone";
  EXPECT_EQ(files_in_folder(), 1) << "no temporary left";
}

TEST_F(SettingsFileTest, WritingMakesTheFolderKeepsOtherLinesAndReadsBackTheSame) {
  Settings s = swapped_players();
  s.fullscreen = false;
  s.scale = 2;
  s.sound = false;
  s.keys[control_quit] = KEY_ENTER_PAD;
  s.keys[control_start] = 0;
  std::string error;
  ASSERT_TRUE(write_settings_file(path_, s, &error)) << error;  // no folder yet
  Settings got;
  EXPECT_EQ(read(&got), SettingsFileState::read);
  EXPECT_EQ(got, s) << file_text();
  EXPECT_EQ(warning_lines(), 0) << warnings();

  // A comment and a line of another program's survive a rewrite.
  write_file("# my keys\n[keys]\np1_up_left = J\n[extra]\nkept = 1\n");
  ASSERT_TRUE(write_settings_file(path_, s, &error)) << error;
  const std::string text = file_text();
  EXPECT_NE(text.find("# my keys"), std::string::npos) << text;
  EXPECT_NE(text.find("kept = 1"), std::string::npos) << text;
  EXPECT_EQ(files_in_folder(), 1) << "no temporary left";
}

TEST_F(SettingsFileTest, AWriteThatFailsLeavesTheOldFileWhole) {
  const std::string old_text = "[sound]\nenabled = no\n";
  write_file(old_text);
  settings_commit = [](const std::string &, const std::string &) { return false; };
  std::string error;
  EXPECT_FALSE(write_settings_file(path_, swapped_players(), &error));
  EXPECT_NE(error.find("old file is kept"), std::string::npos) << error;
  EXPECT_EQ(file_text(), old_text);
  EXPECT_EQ(files_in_folder(), 1) << "no temporary left";
}

TEST(RememberedSettings, OnlyWhatThePlayerChangedInTheGameIsKept) {
  Settings at_start;  // as the file and the command line left them
  at_start.fullscreen = false;
  at_start.scale = 4;

  struct Case {
    const char *what;
    bool fullscreen_now, sound_now;
    bool fullscreen_kept, sound_kept;
  };
  const Case cases[] = {
      {"nothing toggled: the command line is not kept", false, true, false, false},
      {"M pressed", false, false, false, true},
      {"toggled to full screen", true, true, true, false},
      {"M pressed twice and toggled to full screen", true, true, true, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Settings now = at_start;
    now.fullscreen = c.fullscreen_now;
    now.sound = c.sound_now;
    const ChangedSettings kept = settings_changed(at_start, now);
    EXPECT_EQ(kept.fullscreen, c.fullscreen_kept);
    EXPECT_EQ(kept.sound, c.sound_kept);
    EXPECT_FALSE(kept.scale) << "--scale is for this run only";
    EXPECT_EQ(kept.any(), c.fullscreen_kept || c.sound_kept);
  }
  Settings other_key = at_start;
  other_key.keys[control_pause] = KEY_Q;
  ChangedSettings pause_only;
  pause_only.keys[control_pause] = true;
  EXPECT_EQ(settings_changed(at_start, other_key), pause_only);
}

TEST(KeyNames, AllegroNamesInEveryFormAndBack) {
  struct Case {
    const char *name;
    int code;
  };
  const Case cases[] = {
      {"LEFT", KEY_LEFT},
      {"KEY_LEFT", KEY_LEFT},
      {"left", KEY_LEFT},
      {"key_a", KEY_A},
      {"ENTER_PAD", KEY_ENTER_PAD},
      {"enter pad", KEY_ENTER_PAD},
      {"KEY_COMMA", KEY_COMMA},
      {"0", KEY_0},
      {"SPOON", 0},
      {"KEY_", 0},
      {"", 0},
  };
  for (const Case &c : cases) EXPECT_EQ(key_from_name(c.name), c.code) << c.name;
  // Every key's written name reads back as that key.
  for (int code = 1; code < KEY_MAX; ++code)
    EXPECT_EQ(key_from_name(key_display_name(code)), code) << key_display_name(code);
  EXPECT_TRUE(is_no_key_name("none"));
  EXPECT_EQ(key_display_name(0), "NONE");
}

}  // namespace

// The settings file: what each kind of file gives, the warnings, and
// writing it whole or not at all.
#include "settings/key_names.h"
#include "settings/player_settings.h"
#include "settings/settings_file.h"

#include <allegro/internal/aintern.h>
#include <gtest/gtest.h>

#include "headless.h"
#include "settings_fixture.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace {

// The settings a file with the players' movement keys swapped should give. They start from the
// defaults and change only four keys. They serve as the expected result of the swap case, as the
// base of the every-line case, and as the filled-in value that each read must throw away.
Settings swapped_players() {
  Settings s;
  s.keys[control_p1_up_left] = KEY_A;
  s.keys[control_p1_down_right] = KEY_D;
  s.keys[control_p2_up_left] = KEY_LEFT;
  s.keys[control_p2_down_right] = KEY_RIGHT;
  return s;
}

// Each case removes the file, writes its text if it has any, and reads it. The test then checks
// the state returned, every setting, the number of warning lines, and that the warnings contain
// the case's named text.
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
  // 0 is the code for no key; key_display_name(0) gives NONE in the key-name test below.
  clash.keys[control_p2_up_left] = 0;
  Settings takes_a_default;  // quit on ENTER leaves start without one
  takes_a_default.keys[control_quit] = KEY_ENTER;
  takes_a_default.keys[control_start] = 0;
  Settings scale_16;
  scale_16.scale = 16;
  Settings one_line_swap;  // RIGHT taken from p1_down_right
  one_line_swap.keys[control_p1_up_left] = KEY_RIGHT;
  one_line_swap.keys[control_p1_down_right] = 0;
  Settings earlier_line_wins;  // p2_up_left's line comes first
  earlier_line_wins.keys[control_p2_up_left] = KEY_LEFT;
  earlier_line_wins.keys[control_p1_up_left] = 0;
  Settings silent;
  silent.sound = false;
  Settings windowed_silent = silent;
  windowed_silent.fullscreen = false;
  Settings minus_pauses;
  minus_pauses.keys[control_pause] = KEY_MINUS;
  // Pause is read from MINUS and start from "- PAD", Allegro's own spelling of KEY_MINUS_PAD.
  minus_pauses.keys[control_start] = KEY_MINUS_PAD;

  // expected refers to one of the Settings built above, so the table is only valid inside this
  // test. warnings is a count of lines, not of problems: the Latin-1 case expects one line that
  // also reports the other bad line.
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
       "\"[display] scale = 0\": not auto, fill or a whole number from 1 to 16; using auto"},
      {"scale too large", "[display]\nscale = 17\n", SettingsFileState::read, defaults, 1,
       "scale = 17"},
      {"not yes or no", "[display]\nfullscreen = maybe\n[sound]\nenabled = loud\n",
       SettingsFileState::read, defaults, 2,
       "\"[sound] enabled = loud\": not yes or no; using yes"},
      {"garbled: not text", "[keys]\np1_up_left = \x01\x02\xff\x7f A\n",
       SettingsFileState::unreadable, defaults, 1, "not text"},
      {"scale 16, the largest", "[display]\nscale = 16\n", SettingsFileState::read, scale_16, 0,
       ""},
      {"a one-line swap takes the other control's key", "[keys]\np1_up_left = RIGHT\n",
       SettingsFileState::read, one_line_swap, 1,
       ":2: \"[keys] p1_up_left = RIGHT\": RIGHT is also p1_down_right's key; using no key for "
       "p1_down_right"},
      {"of two lines on one key the later loses", "[keys]\np2_up_left = LEFT\np1_up_left = LEFT\n",
       SettingsFileState::read, earlier_line_wins, 1,
       ":3: \"[keys] p1_up_left = LEFT\": LEFT is also p2_up_left's key"},
      {"unknown name", "[keys]\np1_upleft = RIGHT\n", SettingsFileState::read, defaults, 1,
       ":2: \"p1_upleft = RIGHT\": no setting of that name in [keys]; ignored"},
      {"a line before any section", "enabled = no\n[sound]\n", SettingsFileState::read, defaults, 1,
       ":1: \"enabled = no\": before any [section]; ignored"},
      {"a header without its ] and the lines under it",
       "[sound]\nenabled = no\n[display\nfullscreen = no\n# mine\nscale = 2\n",
       SettingsFileState::read, silent, 3, ":6: \"scale = 2\": under line 3, a header without"},
      {"lines under a broken header stay out of the section above",
       "[keys]\n[sound\np1_up_left = A\n", SettingsFileState::read, defaults, 2,
       ":2: \"[sound\": a section header without its \"]\"; it and the lines under it are "
       "ignored"},
      {"unknown section", "[dispaly]\nfullscreen = no\n", SettingsFileState::read, defaults, 1,
       ":1: \"[dispaly]\": no such section"},
      {"a repeated line", "[sound]\nenabled = no\nenabled = yes\n", SettingsFileState::read, silent,
       1, ":3: \"enabled = yes\": repeats line 2; ignored"},
      {"no value", "[sound]\nenabled =\n", SettingsFileState::read, defaults, 1,
       ":2: \"[sound] enabled = \": no value; using yes"},
      {"odd but known sections, CR LF ends",
       "[DISPLAY]\r\nfullscreen=no\r\n[Sound] # mine\r\nenabled   =   off  \r\n",
       SettingsFileState::read, windowed_silent, 0, ""},
      {"MINUS and Allegro's own names", "[keys]\npause = MINUS\nstart = - PAD\n",
       SettingsFileState::read, minus_pauses, 0, ""},
      {"a Latin-1 comment: only that line is left out",
       "# r\xe9glages\n[sound]\nenabled = no\n# \xff\n", SettingsFileState::read, silent, 1,
       ":1: not UTF-8 text (byte 0xE9), nor are 1 more lines; ignored"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // Removing the file first makes each case independent of the previous one. For the missing
    // case, this removal is what leaves no file.
    std::remove(path_.c_str());
    if (c.text != nullptr) write_file(c.text);
    // If read kept any of these values instead of starting from the defaults, a case expecting
    // defaults would fail.
    Settings got = swapped;  // anything: reading starts from the defaults
    EXPECT_EQ(read(&got), c.state);
    EXPECT_EQ(got, c.expected) << describe_keys(got);
    EXPECT_EQ(warning_lines(), c.warnings) << warnings();
    // named is searched for as a substring, so a case can pin down just the part of the message
    // that matters, such as the line number and quoted text.
    EXPECT_NE(warnings().find(c.named), std::string::npos) << warnings();
    // The file's path is checked only when warnings are expected, because a case without warnings
    // has nothing to name it in.
    if (c.warnings > 0) {
      EXPECT_NE(warnings().find(path_), std::string::npos) << "names the file";
    }
  }
}

// A directory at the settings path is a name that exists but can never be read as a file, so the
// unreadable case is reached even when the tests run as root, for whom file permissions would not
// stop the read.
TEST_F(SettingsFileTest, AFileThatCannotBeReadIsNeverWritten) {
  // A folder where the file should be: root reads through chmod 000.
  ASSERT_EQ(mkdir((folder_ + "/polarity").c_str(), 0755), 0);
  // The parent folder is made first, so the name path_ exists as a directory rather than being
  // absent.
  ASSERT_EQ(mkdir(path_.c_str(), 0755), 0);
  Settings got;
  // A non-default value here shows that even an unreadable file resets the settings to their
  // defaults.
  got.sound = false;
  EXPECT_EQ(read(&got), SettingsFileState::unreadable);
  EXPECT_EQ(got, Settings{});
  EXPECT_EQ(warning_lines(), 1);
  EXPECT_NE(warnings().find("leaving the file alone"), std::string::npos) << warnings();

  std::string error;
  // The write must refuse and leave the directory in place rather than replace it. The stat after
  // it confirms that path_ is still a directory.
  EXPECT_FALSE(write_settings_file(path_, swapped_players(), &error));
  struct stat info;
  ASSERT_EQ(stat(path_.c_str(), &info), 0);
  EXPECT_TRUE(S_ISDIR(info.st_mode)) << "left alone";
  EXPECT_EQ(files_in_folder(), 1) << "no temporary left";
}

// The write must create the missing folder, give back every field on reading, and keep both a
// comment and a section the game does not know when it rewrites a hand-made file.
TEST_F(SettingsFileTest, WritingMakesTheFolderKeepsOtherLinesAndReadsBackTheSame) {
  Settings s = swapped_players();
  s.fullscreen = false;
  s.scale = 2;
  s.sound = false;
  s.keys[control_quit] = KEY_ENTER_PAD;
  // A control with no key must survive the round trip as 0.
  s.keys[control_start] = 0;
  s.reduced_flashing = true;
  s.flashing_asked = true;  // a file that gives reduced_flashing has answered
  s.network_line = true;
  std::string error;
  ASSERT_TRUE(write_settings_file(path_, s, &error)) << error;  // no folder yet
  Settings got;
  EXPECT_EQ(read(&got), SettingsFileState::read);
  // reduced_flashing, flashing_asked and network_line are compared too, so the file must carry
  // them.
  EXPECT_EQ(got, s) << file_text();
  EXPECT_EQ(warning_lines(), 0) << warnings();

  // A comment and a line of another program's survive a rewrite.
  write_file("# my keys\n[keys]\np1_up_left = J\n[extra]\nkept = 1\n");
  // The second write goes over a file the game did not write. Only the survival of the comment and
  // the foreign line is checked here.
  ASSERT_TRUE(write_settings_file(path_, s, &error)) << error;
  const std::string text = file_text();
  EXPECT_NE(text.find("# my keys"), std::string::npos) << text;
  EXPECT_NE(text.find("kept = 1"), std::string::npos) << text;
  EXPECT_EQ(files_in_folder(), 1) << "no temporary left";
}

TEST_F(SettingsFileTest, AWriteThatFailsLeavesTheOldFileWhole) {
  const std::string old_text = "[sound]\nenabled = no\n";
  write_file(old_text);
  // The commit hook is replaced by one that always fails, so writing the new text happens but
  // putting it in place does not.
  settings_commit = [](const std::string &, const std::string &) { return false; };
  std::string error;
  EXPECT_FALSE(write_settings_file(path_, swapped_players(), &error));
  EXPECT_NE(error.find("old file is kept"), std::string::npos) << error;
  // The old contents must be unchanged byte for byte, and the temporary must be gone.
  EXPECT_EQ(file_text(), old_text);
  EXPECT_EQ(files_in_folder(), 1) << "no temporary left";
}

// settings_changed marks only the fields whose value in now differs from at_start.
TEST(RememberedSettings, OnlyWhatThePlayerChangedInTheGameIsKept) {
  Settings at_start;  // as the file and the command line left them
  at_start.fullscreen = false;
  at_start.scale = 4;

  struct Case {
    const char *what;
    bool fullscreen_now, sound_now;
    bool fullscreen_kept, sound_kept;
  };
  // Pressing M twice puts sound back to its start value. The fourth case therefore expects the
  // same result as the third: only full screen is kept.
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
    // now is copied from at_start, so its scale is never different and must never be marked.
    const ChangedSettings kept = settings_changed(at_start, now);
    EXPECT_EQ(kept.fullscreen, c.fullscreen_kept);
    EXPECT_EQ(kept.sound, c.sound_kept);
    EXPECT_FALSE(kept.scale) << "--scale is for this run only";
    EXPECT_EQ(kept.any(), c.fullscreen_kept || c.sound_kept);
  }
  // A changed key marks just that control. All other flags must stay false, as in a default
  // ChangedSettings.
  Settings other_key = at_start;
  other_key.keys[control_pause] = KEY_Q;
  ChangedSettings pause_only;
  pause_only.keys[control_pause] = true;
  EXPECT_EQ(settings_changed(at_start, other_key), pause_only);
}

// Names are accepted with or without KEY_, in any case, with a space in place of an underscore,
// and in a few other spellings. Unknown or empty names give 0.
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
      {"MINUS", KEY_MINUS},
      {"key_minus", KEY_MINUS},
      {"MINUS_PAD", KEY_MINUS_PAD},
      {"- PAD", KEY_MINUS_PAD},
      {"PRTSCR", KEY_PRTSCR},
      {"PRINT", KEY_PRTSCR},
      {"KEY60", KEY_TILDE},
      {"0 PAD", KEY_0_PAD},
      {"SPOON", 0},
      {"KEY_", 0},
      {"", 0},
  };
  for (const Case &c : cases) EXPECT_EQ(key_from_name(c.name), c.code) << c.name;
  // Every key's written name, and Allegro's own name of it, in the forms
  // a player may write it, reads back as that key.
  for (int code = 1; code < KEY_MAX; ++code) {
    const std::string allegro_name = _keyboard_common_names[code];
    for (const std::string &name : {key_display_name(code), allegro_name, "key_" + allegro_name})
      EXPECT_EQ(key_from_name(name), code) << name;
  }
  // "none" is recognised as naming no key, matching the NONE written for code 0.
  EXPECT_TRUE(is_no_key_name("none"));
  EXPECT_EQ(key_display_name(0), "NONE");
}

// XDG_CONFIG_HOME is used only when it is absolute. For example, "/cfg" gives
// "/cfg/polarity/polarity.cfg", while empty, relative or unset falls back to HOME/.config. When
// that fallback has no usable HOME, the path is empty.
TEST(SettingsPath, XdgConfigHomeOnlyWhenAbsolute) {
  struct Case {
    const char *config_home;  // nullptr: unset
    const char *home;
    const char *path;
  };
  const Case cases[] = {
      {"/cfg", "/home/p", "/cfg/polarity/polarity.cfg"},
      {nullptr, "/home/p", "/home/p/.config/polarity/polarity.cfg"},
      {"", "/home/p", "/home/p/.config/polarity/polarity.cfg"},
      {"relative/cfg", "/home/p", "/home/p/.config/polarity/polarity.cfg"},
      {"./cfg", "/home/p", "/home/p/.config/polarity/polarity.cfg"},
      {"relative/cfg", nullptr, ""},
      {nullptr, "", ""},
  };
  // The values are copied into strings before any setenv, because a later setenv may invalidate
  // the pointers getenv returned. After that, was_config and was_home are used only to tell set
  // versus unset.
  const char *was_config = std::getenv("XDG_CONFIG_HOME");
  const char *was_home = std::getenv("HOME");
  const std::string kept_config = was_config ? was_config : "",
                    kept_home = was_home ? was_home : "";
  // A null value unsets the variable, which is how the cases model an unset environment and how an
  // unset original is restored.
  const auto set = [](const char *name, const char *value) {
    if (value)
      setenv(name, value, 1);
    else
      unsetenv(name);
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.config_home ? c.config_home : "(unset)");
    set("XDG_CONFIG_HOME", c.config_home);
    set("HOME", c.home);
    // Both variables are set before every case, so no case depends on the one before it.
    EXPECT_EQ(settings_path(), c.path);
  }
  set("XDG_CONFIG_HOME", was_config ? kept_config.c_str() : nullptr);
  set("HOME", was_home ? kept_home.c_str() : nullptr);
}

}  // namespace

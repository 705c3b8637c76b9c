// Screenshots (F12) and the sound key (M): the player's own keys, which
// act once per press and never become controls of the game.
#include "controls/controls.h"
#include "controls/hotkeys.h"
#include "game_fixture.h"
#include "pictures/canvas.h"
#include "screenshot/screenshot.h"
#include "settings/settings.h"

#include <png.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// A scratch folder and the environment screenshot_folder reads, both put
// back afterwards.
class ScreenshotTest : public GameTest {
 protected:
  // Makes a fresh scratch folder and points the picture folder at it, so every shot lands where
  // the test can count and delete it. mkdtemp fills in the XXXXXX of pattern in place, so pattern
  // holds the real name only after the call. The three variables are saved before any is touched,
  // so TearDown can put back what the test run started with.
  void SetUp() override {
    GameTest::SetUp();
    char pattern[] = "/tmp/polarity-shots-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder_ = pattern;
    // Records whether each variable was set at all, not just its text, because an unset variable
    // and one set to the empty string are put back differently in TearDown.
    for (const char *name : {"XDG_PICTURES_DIR", "HOME", "XDG_CONFIG_HOME"}) {
      const char *value = std::getenv(name);
      saved_.push_back({name, value ? value : "", value != nullptr});
    }
    setenv("XDG_PICTURES_DIR", folder_.c_str(), 1);
    // XDG_CONFIG_HOME is cleared so screenshot_folder does not take a user-dirs file from a config
    // folder set in the environment running the tests; the user-dirs test sets it again case by
    // case.
    unsetenv("XDG_CONFIG_HOME");
    // A picture with something in every row and column.
    for (int y = 0; y < buffer->h; ++y)
      for (int x = 0; x < buffer->w; ++x)
        putpixel(buffer, x, y, makecol(x % 256, y % 256, (x ^ y) % 256));
  }
  // Puts each saved variable back, or unsets it if it was unset, and only then deletes the scratch
  // folder with everything the tests made in it, the fake home included.
  void TearDown() override {
    for (const Saved &s : saved_) {
      if (s.set)
        setenv(s.name, s.value.c_str(), 1);
      else
        unsetenv(s.name);
    }
    fs::remove_all(folder_);
    GameTest::TearDown();
  }

  // Looks only directly inside the scratch folder and only at .png names, so the home and config
  // subfolders some tests make there are not counted as shots.
  std::vector<fs::path> pngs() const {
    std::vector<fs::path> found;
    for (const auto &entry : fs::directory_iterator(folder_))
      if (entry.path().extension() == ".png") found.push_back(entry.path());
    return found;
  }

  // name points at one of the string literals of the SetUp loop, which live for the whole program,
  // so storing the bare pointer is enough.
  struct Saved {
    const char *name;
    std::string value;
    bool set;
  };
  std::vector<Saved> saved_;
  std::string folder_;
};

// The PNG at path as 32-bit words in the layout of buffer; empty when it
// cannot be read or is not 640 x 480.
std::vector<std::uint32_t> read_png(const std::string &path) {
  // Uses libpng's simplified reader: version must be set before begin_read, and setting format to
  // RGB asks for 3 bytes a pixel with no alpha. A row stride of 0 means rows packed end to end, so
  // for 640 x 480 the vector holds 921600 bytes and yields 307200 words.
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return {};
  image.format = PNG_FORMAT_RGB;
  std::vector<png_byte> rgb(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) return {};
  if (image.width != 640 || image.height != 480) return {};
  std::vector<std::uint32_t> words;
  // Each byte triple goes through makecol, the same packing the picture uses, so the result can be
  // compared word for word with buffer_words.
  for (size_t i = 0; i < rgb.size(); i += 3)
    words.push_back(static_cast<std::uint32_t>(makecol(rgb[i], rgb[i + 1], rgb[i + 2])));
  return words;
}

// Reads the picture row by row, the order read_png produces, keeping only the low 24 bits so any
// top byte of a pixel plays no part in the comparison.
std::vector<std::uint32_t> buffer_words() {
  std::vector<std::uint32_t> words;
  for (int y = 0; y < buffer->h; ++y)
    for (int x = 0; x < buffer->w; ++x) words.push_back(pixel(buffer, x, y) & 0xffffff);
  return words;
}

TEST_F(ScreenshotTest, AShotIsThePicturePixelForPixelUnderANewDatedName) {
  std::string error;
  const std::string first = save_screenshot(buffer, folder_, &error);
  ASSERT_FALSE(first.empty()) << error;
  EXPECT_TRUE(
      std::regex_match(fs::path(first).filename().string(),
                       std::regex(R"(polarity-\d{4}-\d\d-\d\d-\d\d-\d\d-\d\d(-\d+)?\.png)")))
      << first;
  EXPECT_EQ(read_png(first), buffer_words());

  // Shots within one second keep the earlier ones.
  const auto first_size = fs::file_size(first);
  // Clearing the picture and taking two more shots at once means all three most likely fall within
  // one second. The names must still differ, and the first file keeping its size shows it was not
  // written over.
  clear_bitmap(buffer);
  const std::string second = save_screenshot(buffer, folder_, &error);
  const std::string third = save_screenshot(buffer, folder_, &error);
  EXPECT_NE(second, first);
  EXPECT_NE(third, second);
  EXPECT_EQ(fs::file_size(first), first_size);
  EXPECT_EQ(read_png(third), buffer_words());
  EXPECT_EQ(pngs().size(), 3u);

  // The first name is its stem plus ".png", so cutting the second name at the first's length minus
  // 4 leaves only what follows the shared stem, which must be the "-2.png" counter.
  const std::time_t when = 1766000000;
  EXPECT_EQ(screenshot_name(when, 2).substr(screenshot_name(when, 1).size() - 4), "-2.png");
}

// The cases run in order and share the environment, so each one sets both the variable and the
// ~/Pictures folder itself. The second case shows a variable naming a folder that does not exist
// is passed over for ~/Pictures.
TEST_F(ScreenshotTest, ShotsGoToThePicturesFolderElseHomesPicturesElseHere) {
  const std::string home = folder_ + "/home";
  fs::create_directories(home);
  setenv("HOME", home.c_str(), 1);
  struct Case {
    const char *what;
    const char *pictures_dir;  // nullptr: unset
    bool home_has_pictures;
    std::string expected;
  };
  const Case cases[] = {
      {"XDG_PICTURES_DIR", folder_.c_str(), true, folder_},
      {"XDG_PICTURES_DIR not a folder", "/nonexistent/pictures", true, home + "/Pictures"},
      {"~/Pictures", nullptr, true, home + "/Pictures"},
      {"the working directory", nullptr, false, "."},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    if (c.pictures_dir)
      setenv("XDG_PICTURES_DIR", c.pictures_dir, 1);
    else
      unsetenv("XDG_PICTURES_DIR");
    if (c.home_has_pictures)
      fs::create_directories(home + "/Pictures");
    else
      fs::remove_all(home + "/Pictures");
    EXPECT_EQ(screenshot_folder(), c.expected);
  }
}

// A disk that fills up part way through the file (here a limit on file
// size, which fails the write as a full disk does) leaves no file behind,
// neither under the shot's name nor any other.
TEST_F(ScreenshotTest, AWriteThatFailsPartWayLeavesNoFile) {
  // A soft limit of 4096 bytes on file size makes the write fail part way. Passing the limit
  // normally raises SIGXFSZ, which would end the test process, so the signal is ignored and the
  // write fails with an error instead.
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  // The noisy picture's PNG is far larger: the first bytes are written,
  // then a write fails.
  constexpr rlim_t room = 4096;
  rlimit tight = saved;
  tight.rlim_cur = room;
  void (*saved_handler)(int) = std::signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &tight), 0);
  std::string error;
  const std::string path = save_screenshot(buffer, folder_, &error);
  // The limit and handler are put back right after the shot and before any assertion, since a
  // failing ASSERT would return early and leave every later write in the process capped.
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, saved_handler);

  EXPECT_EQ(path, "");
  EXPECT_NE(error.find(folder_ + "/polarity-"), std::string::npos) << error;
  // Lists every entry, not only .png files, so a temporary file of any name left by the failed
  // write would also be caught.
  std::vector<fs::path> left;
  for (const auto &entry : fs::directory_iterator(folder_)) left.push_back(entry.path());
  EXPECT_TRUE(left.empty()) << left.front();

  // With room again, a shot is whole.
  const std::string whole = save_screenshot(buffer, folder_, &error);
  ASSERT_FALSE(whole.empty()) << error;
  EXPECT_EQ(read_png(whole), buffer_words());
}

// The cases show what counts: $HOME is expanded only as a whole prefix, a later line overrides an
// earlier one, commented lines and other keys are skipped, text after the closing quote is
// ignored, and escaped quotes are unescaped. Unquoted, unclosed, relative or bare $HOME values
// yield the empty string.
TEST(UserDirsTest, OnlyAnUncommentedQuotedPicturesLineCounts) {
  const std::string home = "/home/ada";
  struct Case {
    const char *text;
    const char *expected;
  };
  const Case cases[] = {
      {"XDG_PICTURES_DIR=\"$HOME/Bilder\"\n", "/home/ada/Bilder"},
      {"XDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_PICTURES_DIR=\"/srv/pics\"\n", "/srv/pics"},
      {"  XDG_PICTURES_DIR = \"$HOME/Fotos\"  # set by hand", "/home/ada/Fotos"},
      {"XDG_PICTURES_DIR=\"$HOME/My \\\"Shots\\\"\"", "/home/ada/My \"Shots\""},
      {"XDG_PICTURES_DIR=\"$HOME/a\"\nXDG_PICTURES_DIR=\"$HOME/b\"", "/home/ada/b"},
      {"# XDG_PICTURES_DIR=\"$HOME/Old\"\n", ""},
      {"#XDG_PICTURES_DIR=\"$HOME/Old\"\nXDG_MUSIC_DIR=\"$HOME/Music\"", ""},
      {"XDG_PICTURES_DIR=\"$HOME/New\"\n# XDG_PICTURES_DIR=\"$HOME/Old\"", "/home/ada/New"},
      {"XDG_PICTURES_DIR=$HOME/Unquoted", ""},
      {"XDG_PICTURES_DIR=\"$HOME/Unclosed", ""},
      {"XDG_PICTURES_DIR=\"relative/path\"", ""},
      {"XDG_PICTURES_DIR=\"$HOME\"", ""},
      {"XDG_PICTURES_DIR=\"$HOMEWORK/x\"", ""},
      {"XDG_PICTURES_DIRS=\"/elsewhere\"", ""},
      {"MY_XDG_PICTURES_DIR=\"/elsewhere\"", ""},
      {"", ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(pictures_dir_in_user_dirs(c.text, home), c.expected);
  }
  // With an empty home, a line relying on $HOME yields nothing rather than a path from the root.
  EXPECT_EQ(pictures_dir_in_user_dirs("XDG_PICTURES_DIR=\"$HOME/Bilder\"", ""), "");
}

// The desktop's own file names the folder when the environment does not;
// the environment still wins, and a folder that is not there is passed by.
TEST_F(ScreenshotTest, ShotsGoWhereTheDesktopsUserDirsFileSays) {
  const std::string home = folder_ + "/home";
  // Both folders exist so that falling back to ~/Pictures is seen when the file names a missing
  // folder or only a comment.
  fs::create_directories(home + "/Bilder");
  fs::create_directories(home + "/Pictures");
  setenv("HOME", home.c_str(), 1);
  // The file starts with a comment line, as real ones do, so the parser must skip it to find the
  // picture line.
  const auto write_dirs = [](const std::string &config, const std::string &line) {
    fs::create_directories(config);
    std::ofstream(config + "/user-dirs.dirs") << "# written by xdg-user-dirs-update\n"
                                              << line << "\n";
  };
  struct Case {
    const char *what;
    bool environment, config_home;
    const char *line;
    std::string expected;
  };
  const Case cases[] = {
      {"~/.config", false, false, "XDG_PICTURES_DIR=\"$HOME/Bilder\"", home + "/Bilder"},
      {"$XDG_CONFIG_HOME", false, true, "XDG_PICTURES_DIR=\"$HOME/Bilder\"", home + "/Bilder"},
      {"the environment wins", true, false, "XDG_PICTURES_DIR=\"$HOME/Bilder\"", folder_},
      {"a missing folder", false, false, "XDG_PICTURES_DIR=\"$HOME/Gone\"", home + "/Pictures"},
      {"only a comment", false, false, "#XDG_PICTURES_DIR=\"$HOME/Bilder\"", home + "/Pictures"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // Both config locations are removed each round so a file written for an earlier case cannot
    // answer for this one.
    fs::remove_all(home + "/.config");
    fs::remove_all(folder_ + "/config");
    if (c.environment)
      setenv("XDG_PICTURES_DIR", folder_.c_str(), 1);
    else
      unsetenv("XDG_PICTURES_DIR");
    if (c.config_home) {
      setenv("XDG_CONFIG_HOME", (folder_ + "/config").c_str(), 1);
      write_dirs(folder_ + "/config", c.line);
    } else {
      unsetenv("XDG_CONFIG_HOME");
      write_dirs(home + "/.config", c.line);
    }
    EXPECT_EQ(screenshot_folder(), c.expected);
  }
}

// Trace of the table: F12 down gives shot 1 and holding it adds none; after a release, F12 and M
// together give shot 2 and turn sound off; holding both changes nothing; pressing M alone after
// letting go turns sound back on. The controls value stays 0 throughout.
TEST_F(ScreenshotTest, F12AndMActOncePerPressAndAreNoControls) {
  // The table's sound column starts from on, so the test needs sound on to begin with.
  ASSERT_TRUE(settings.sound);
  struct Step {
    bool f12, m;
    size_t shots;
    bool sound;
  };
  const Step steps[] = {
      {true, false, 1, true},  {true, false, 1, true},    // held: one shot
      {false, false, 1, true}, {true, true, 2, false},    // pressed again, and M
      {true, true, 2, false},  {false, false, 2, false},  // M held: once
      {false, true, 2, true},  {false, false, 2, true},   // both let go
  };
  int i = 0;
  for (const Step &s : steps) {
    key[KEY_F12] = s.f12;
    key[KEY_M] = s.m;
    gather_controls();
    EXPECT_EQ(pngs().size(), s.shots) << "step " << i;
    EXPECT_EQ(settings.sound, s.sound) << "step " << i;
    EXPECT_EQ(controls, 0) << "step " << i;
    ++i;
  }
}

}  // namespace

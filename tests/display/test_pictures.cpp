// The real game with pictures a player put in: a bad one stops it at once
// with one line, and the largest allowed ones still bring up the title.
#include "bmp_writer.h"
#include "display_harness.h"
#include "game_fixture.h"
#include "pictures/picture_check.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

const std::string game_binary = POLARITY_BINARY;
const std::string source_dir = POLARITY_SOURCE_DIR;

// Well under 400 MB, a generous bound: the game needs some 35 MB with every
// picture at the screen size, and held 350 MB when it turned a banana of
// that size to all 256 angles in advance.
constexpr long memory_bound_kb = 200 * 1024;

// Peak resident memory of a running process, in kB (VmHWM), or -1.
long peak_memory_kb(int pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  return -1;
}

class PicturesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(display.ready()) << "Xvfb did not start";
    start_headless_allegro();
    const std::string installed = POLARITY_INSTALLED_MEDIA_FOR_TESTS;
    if (std::filesystem::exists(installed + "/title.bmp"))
      GTEST_SKIP() << "an installed copy of the pictures would be found";
  }
  // A working directory with a copy of the game's pictures.
  std::string copy_media() {
    const std::string dir = scratch.path() + "/game";
    std::filesystem::create_directories(dir + "/media");
    for (const auto &entry : std::filesystem::directory_iterator(source_dir + "/media"))
      std::filesystem::copy_file(entry.path(), dir + "/media/" + entry.path().filename().string(),
                                 std::filesystem::copy_options::overwrite_existing);
    return dir;
  }

  TempDir scratch;
  VirtualDisplay display;
};

TEST_F(PicturesTest, ACraftedPictureStopsTheGameWithStatusOneAndOneLine) {
  // Each of these crashed, hung or silently misdrew inside Allegro's loader.
  struct Case {
    const char *file;
    Bmp bmp;
  };
  const Case cases[] = {
      {"ball1.bmp", {.width = 65536, .height = 65537, .data_bytes = 64}},
      {"bnana.bmp",
       {.bits = 8,
        .compression = rle8,
        .colours_used = 2,
        .palette = 2,
        .data = {0, 2, 0, 200, 255, 7, 0, 1}}},
      {"title.bmp", {.width = 480, .height = 300, .data_bytes = 100}},
      {"day.bmp", {.header = 124}},
  };
  for (const Case &c : cases) {
    const std::string dir = copy_media();
    write_file(dir + "/media/" + c.file, encode(c.bmp));
    GameProcess game(game_binary, display.name(), dir, scratch);
    ASSERT_TRUE(game.wait_exit(10000)) << c.file << " did not stop the game";
    EXPECT_EQ(game.exit_status(), 1) << c.file;
    const std::string errors = game.error_output();
    const std::string start = "polarity: cannot read picture media/" + std::string(c.file) + ": ";
    EXPECT_EQ(errors.rfind(start, 0), 0u) << errors;
    EXPECT_EQ(errors.find('\n'), errors.size() - 1) << "not exactly one line: " << errors;
  }
}

TEST_F(PicturesTest, EveryPictureAtTheScreenSizeStillBringsUpTheTitle) {
  // Opaque pictures, the most for every copy the game makes of them, each
  // of its own colours.
  const std::string dir = copy_media();
  BITMAP *picture = create_bitmap(largest_picture_width, largest_picture_height);
  BITMAP *title = nullptr;
  int n = 0;
  for (const auto &entry : std::filesystem::directory_iterator(dir + "/media")) {
    ++n;
    for (int y = 0; y < picture->h; ++y)
      hline(picture, 0, y, picture->w - 1, makecol(10 * n, 255 - 10 * n, y % 256));
    if (entry.path().filename() == "title.bmp") {
      title = create_bitmap(picture->w, picture->h);
      blit(picture, title, 0, 0, 0, 0, picture->w, picture->h);
    }
    ASSERT_EQ(save_bitmap(entry.path().c_str(), picture, nullptr), 0) << entry.path();
  }
  destroy_bitmap(picture);
  ASSERT_EQ(n, 18);
  ASSERT_NE(title, nullptr);

  GameProcess game(game_binary, display.name(), dir, scratch);
  const bool up = wait_for_title(display, game, scratch, title, 15000);
  destroy_bitmap(title);
  ASSERT_TRUE(up) << "no title within 15 s: " << game.error_output();
  const long peak_kb = peak_memory_kb(game.pid());
  ASSERT_GT(peak_kb, 0);
  EXPECT_LT(peak_kb, memory_bound_kb) << "peak resident memory " << peak_kb << " kB";
  ASSERT_TRUE(quit_with_escape(display, game, 1500)) << "ESC on the title did not quit";
  EXPECT_EQ(game.exit_status(), 0);
  EXPECT_EQ(game.error_output(), "");
}

// --replay FILE --check looks for the pictures where the game does, beside
// the binary too, and a picture it cannot find is status 1, as for the
// game. The file is no replay: once the pictures are found, that is what
// the check says (status 2).
TEST(CheckPicturesTest, TheCheckFindsThePicturesBesideTheBinaryAndMissingOnesAreStatusOne) {
  const std::string installed = POLARITY_INSTALLED_MEDIA_FOR_TESTS;
  if (std::filesystem::exists(installed + "/title.bmp"))
    GTEST_SKIP() << "an installed copy of the pictures would be found";
  namespace fs = std::filesystem;
  struct Case {
    const char *what;
    bool media_beside_binary, media_in_working_dir;
    int status;
    const char *line_start;
  };
  const Case cases[] = {
      {"beside the binary", true, false, 2, "polarity: "},
      {"in the working directory", false, true, 2, "polarity: "},
      {"nowhere", false, false, 1, "polarity: cannot find picture brain.bmp (looked in "},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    TempDir scratch;
    const std::string bin = scratch.path() + "/bin", work = scratch.path() + "/work";
    fs::create_directories(bin);
    fs::create_directories(work);
    fs::copy_file(game_binary, bin + "/polarity");
    if (c.media_beside_binary) fs::copy(source_dir + "/media", bin + "/media");
    if (c.media_in_working_dir) fs::copy(source_dir + "/media", work + "/media");
    const std::string file = work + "/game.replay";
    std::ofstream(file) << "not a replay at all";

    GameProcess check(bin + "/polarity", "", work, scratch, {}, {"--replay", file, "--check"});
    ASSERT_TRUE(check.wait_exit(20000));
    EXPECT_EQ(check.exit_status(), c.status);
    const std::string errors = check.error_output();
    EXPECT_EQ(errors.rfind(c.line_start, 0), 0u) << errors;
    EXPECT_EQ(errors.find('\n'), errors.size() - 1) << "not exactly one line: " << errors;
    if (c.status == 2) {
      EXPECT_EQ(errors.find("picture"), std::string::npos) << errors;
    }
  }
}

}  // namespace

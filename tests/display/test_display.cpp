// The real game on a real X display, played with keys and judged from
// screenshots, as a player meets it.
#include "display_harness.h"
#include "game_fixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

const std::string game_binary = POLARITY_BINARY;
const std::string source_dir = POLARITY_SOURCE_DIR;

class DisplayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(display.ready()) << "Xvfb did not start";
    start_headless_allegro();
  }
  // Starts the game from the project root, where media/ is.
  GameProcess start_game() { return GameProcess(game_binary, display.name(), source_dir, scratch); }
  // Waits for the title to be on screen (start-up synthesises the sounds).
  void wait_for_title(GameProcess &game) {
    for (int waited = 0; waited < 15000; waited += 250) {
      BITMAP *shot = display.grab(scratch);
      ASSERT_NE(shot, nullptr);
      const bool up = title_on_screen(shot);
      destroy_bitmap(shot);
      if (up) return;
      ASSERT_TRUE(game.running()) << game.error_output();
      pause_ms(250);
    }
    FAIL() << "no title within 15 s";
  }
  // The title picture's opaque pixels are on the screen where the title
  // phase centres it.
  bool title_on_screen(BITMAP *shot) { return count_picture_matches(shot, "title.bmp") > 0.95; }

  // Share of a picture's opaque pixels found unchanged on screen, the picture
  // placed centred (when x < 0) or at (x, y).
  double count_picture_matches(BITMAP *shot, const std::string &name, int x = -1, int y = -1) {
    BITMAP *picture = load_bitmap((source_dir + "/media/" + name).c_str(), nullptr);
    if (!picture) return 0;
    if (x < 0) {
      x = 320 - picture->w / 2;
      y = 240 - picture->h / 2;
    }
    int opaque = 0, same = 0;
    for (int py = 0; py < picture->h; ++py)
      for (int px = 0; px < picture->w; ++px) {
        const int c = getpixel(picture, px, py);
        if (c == bitmap_mask_color(picture)) continue;
        ++opaque;
        if ((getpixel(shot, x + px, y + py) & 0xFFFFFF) == (c & 0xFFFFFF)) ++same;
      }
    destroy_bitmap(picture);
    return opaque ? static_cast<double>(same) / opaque : 0;
  }

  TempDir scratch;
  VirtualDisplay display;
};

TEST_F(DisplayTest, TitleSmearsBlueAndEscQuitsWithoutADayCard) {
  GameProcess game = start_game();
  wait_for_title(game);
  pause_ms(500);
  BITMAP *shot = display.grab(scratch);
  ASSERT_NE(shot, nullptr);
  EXPECT_TRUE(title_on_screen(shot));
  // Below the title the smear has turned everything blue: no red, no green,
  // and some blue trailing down from the title.
  int blue = 0;
  for (int y = 400; y < 480; ++y)
    for (int x = 0; x < 640; x += 2) {
      const Rgb c = rgb_at(shot, x, y);
      ASSERT_EQ(c.r, 0) << x << "," << y;
      ASSERT_EQ(c.g, 0) << x << "," << y;
      if (c.b > 0) ++blue;
    }
  EXPECT_GT(blue, 100);
  destroy_bitmap(shot);

  display.hold_key("Escape", 300);
  ASSERT_TRUE(game.wait_exit(1500)) << "ESC on the title did not quit";
  EXPECT_EQ(game.exit_status(), 0);
}

TEST_F(DisplayTest, EnterShowsTheDayCardThenPlayWithTheScoreBarAndEscQuits) {
  GameProcess game = start_game();
  wait_for_title(game);
  display.hold_key("Return", 300);
  pause_ms(700);

  BITMAP *card = display.grab(scratch);
  ASSERT_NE(card, nullptr);
  EXPECT_GT(count_picture_matches(card, "day.bmp", 100, 100), 0.95) << "no day card";
  EXPECT_GT(count_picture_matches(card, "1.bmp", 250, 200), 0.95) << "no digit 1";
  destroy_bitmap(card);

  pause_ms(3000);
  ASSERT_TRUE(game.running()) << game.error_output();
  BITMAP *play = display.grab(scratch);
  ASSERT_NE(play, nullptr);
  for (int y = 8; y <= 22; ++y)
    for (int x = 319; x <= 321; ++x) {
      const Rgb c = rgb_at(play, x, y);
      EXPECT_TRUE(c.r == 255 && c.g == 255 && c.b == 255) << "centre mark at " << x << "," << y;
    }
  // Play frames fade: nothing is left of the title's colours at its corners.
  const Rgb corner = rgb_at(play, 0, 479);
  EXPECT_TRUE(corner.r == 0 || corner.b == 0) << "trails are one colour";
  destroy_bitmap(play);

  display.key_down("Escape");
  const bool quit = game.wait_exit(1000);
  display.key_up("Escape");
  ASSERT_TRUE(quit) << "ESC in play did not quit within a second";
  EXPECT_EQ(game.exit_status(), 0);
}

TEST_F(DisplayTest, MissingPictureStopsWithOneLineNamingIt) {
  const std::string installed = POLARITY_INSTALLED_MEDIA_FOR_TESTS;
  if (std::filesystem::exists(installed + "/day.bmp"))
    GTEST_SKIP() << "an installed copy of the pictures would be found";
  // A working directory whose media/ lacks day.bmp; no media/ beside the binary.
  std::filesystem::create_directory(scratch.path() + "/media");
  for (const auto &entry : std::filesystem::directory_iterator(source_dir + "/media"))
    if (entry.path().filename() != "day.bmp")
      std::filesystem::copy_file(entry.path(),
                                 scratch.path() + "/media/" + entry.path().filename().string());
  GameProcess game(game_binary, display.name(), scratch.path(), scratch);
  ASSERT_TRUE(game.wait_exit(15000));
  EXPECT_EQ(game.exit_status(), 1);
  const std::string errors = game.error_output();
  const auto line_start = errors.find("polarity: ");
  ASSERT_NE(line_start, std::string::npos) << errors;
  const std::string line = errors.substr(line_start, errors.find('\n', line_start) - line_start);
  EXPECT_NE(line.find("day.bmp"), std::string::npos) << line;
  EXPECT_NE(line.find("media/day.bmp"), std::string::npos) << line;
  EXPECT_EQ(errors.find("polarity: ", line_start + 1), std::string::npos) << errors;
}

TEST_F(DisplayTest, NoDisplayStopsWithStatusOne) {
  GameProcess game(game_binary, "", source_dir, scratch);
  ASSERT_TRUE(game.wait_exit(10000));
  EXPECT_EQ(game.exit_status(), 1);
  EXPECT_NE(game.error_output().find("polarity: "), std::string::npos);
}

}  // namespace

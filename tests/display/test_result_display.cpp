// On a real display, as a player meets them: the first start's question
// about flashes, answered once and kept; and a game over that shows its
// result and the best days, kept in the state folder.
#include "best_days/best_days.h"
#include "display_harness.h"
#include "game_fixture.h"
#include "screen_reading.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

const std::string game_binary = POLARITY_BINARY;
const std::string source_dir = POLARITY_SOURCE_DIR;

std::string file_text(const std::string &path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Pixels of exactly colour r, g, b in rows top ... bottom - 1 of the
// screen, where a 640 x 480 display shows the field one to one.
int pixels_of(BITMAP *shot, int top, int bottom, int r, int g, int b) {
  int count = 0;
  for (int y = top; y < bottom && y < shot->h; ++y)
    for (int x = 0; x < shot->w; ++x) {
      const Rgb c = rgb_at(shot, x, y);
      count += c.r == r && c.g == g && c.b == b;
    }
  return count;
}

class ResultDisplayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(display.ready()) << "Xvfb did not start";
    start_headless_allegro();
    title = load_bitmap((source_dir + "/media/title.bmp").c_str(), nullptr);
    ASSERT_NE(title, nullptr);
  }
  void TearDown() override {
    if (title) destroy_bitmap(title);
  }

  // Polls screenshots until seen(shot) holds; false after ms or when the
  // game ends.
  template <typename Seen>
  bool wait_until(GameProcess &game, int ms, Seen seen) {
    for (int waited = 0; waited < ms && game.running(); waited += 400) {
      BITMAP *shot = display.grab(scratch);
      if (!shot) return false;
      const bool yes = seen(shot);
      destroy_bitmap(shot);
      if (yes) return true;
      pause_ms(400);
    }
    return false;
  }

  TempDir scratch;
  VirtualDisplay display;
  BITMAP *title = nullptr;
};

TEST_F(ResultDisplayTest, TheFirstStartAsksAboutFlashesOnceAndKeepsTheAnswer) {
  const std::string config = scratch.path() + "/home/.config/polarity/polarity.cfg";
  {
    GameProcess game(game_binary, display.name(), source_dir, scratch, {}, {"--ask-flashing"});
    // White lines on black where the title would stand, and no title.
    const bool asked = wait_until(game, 15000, [&](BITMAP *shot) {
      return pixels_of(shot, 150, 320, 255, 255, 255) > 300 &&
             picture_match(shot, title, 320 - title->w / 2, 240 - title->h / 2) < 0.5;
    });
    ASSERT_TRUE(asked) << "no question before the title: " << game.error_output();
    EXPECT_FALSE(wait_for_title(display, game, scratch, title, 1500)) << "the title came unasked";
    display.hold_key("r", 300);
    EXPECT_TRUE(wait_for_title(display, game, scratch, title, 15000)) << "R did not answer";
    EXPECT_NE(file_text(config).find("reduced_flashing = yes"), std::string::npos)
        << "the answer was not kept at once:\n"
        << file_text(config);
    EXPECT_TRUE(quit_with_escape(display, game, 5000));
    EXPECT_EQ(game.error_output(), "");
  }
  // Asked once: the next start goes straight to the title.
  GameProcess again(game_binary, display.name(), source_dir, scratch, {}, {"--ask-flashing"});
  EXPECT_TRUE(wait_for_title(display, again, scratch, title, 15000)) << "asked again";
  EXPECT_TRUE(quit_with_escape(display, again, 5000));
  EXPECT_NE(file_text(config).find("reduced_flashing = yes"), std::string::npos);
}

TEST_F(ResultDisplayTest, AGameOverShowsTheResultAndTheBestDaysKeptInTheStateFolder) {
  GameProcess game(game_binary, display.name(), source_dir, scratch);
  ASSERT_TRUE(start_play(display, game, scratch, title)) << game.error_output();
  // Nobody plays: the evil spells bring the score down to -100 within a
  // minute or two, then the red fade runs for four seconds.
  const bool result = wait_until(game, 300000, [](BITMAP *shot) {
    return pixels_of(shot, 30, 62, 255, 64, 64) > 200;  // "GAME OVER"
  });
  ASSERT_TRUE(result) << "no result after the game over: " << game.error_output();
  BITMAP *shot = display.grab(scratch);
  ASSERT_NE(shot, nullptr);
  // The first game is the best so far: "A new best day", the table, its
  // line marked.
  EXPECT_GT(pixels_of(shot, 140, 160, 255, 255, 64), 100) << "no new best day said";
  EXPECT_GT(pixels_of(shot, 190, 206, 255, 255, 64), 100) << "no best days heading";
  EXPECT_GT(pixels_of(shot, 230, 250, 96, 0, 0), 100) << "the game's line is not marked";
  destroy_bitmap(shot);

  const BestDays table = read_best_days(scratch.path() + "/state/polarity/best_days");
  ASSERT_EQ(table.size(), 1u);
  EXPECT_GE(table[0].day, 1);
  EXPECT_EQ(table[0].how, PlayedAs::keyboard);

  display.hold_key("space", 300);
  EXPECT_TRUE(wait_for_title(display, game, scratch, title, 15000)) << "no title after the result";
  EXPECT_TRUE(quit_with_escape(display, game, 5000));
  EXPECT_EQ(game.error_output(), "");
}

}  // namespace

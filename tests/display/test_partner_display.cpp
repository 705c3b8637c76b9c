// The partner and the attract mode with the real game on a real X display:
// 1 starts a game in which the second magnet moves with no key held, F2
// hands it back and takes it again, and the title left alone plays a demo
// until a key brings the title back.
#include "display_harness.h"
#include "game_fixture.h"
#include "screen_reading.h"
#include "screen_waits.h"

#include <gtest/gtest.h>

#include <chrono>

#include <cmath>
#include <optional>
#include <string>

namespace {

const std::string game_binary = POLARITY_BINARY;
const std::string source_dir = POLARITY_SOURCE_DIR;

// Where the second magnet starts: beside the middle, at rest.
constexpr int second_start_x = 368, second_start_y = 240;
// Pixels a magnet must have moved from there to count as moved.
constexpr double moved = 12;

class PartnerDisplayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(display.ready()) << "Xvfb did not start";
    start_headless_allegro();
    title = load_bitmap((source_dir + "/media/title.bmp").c_str(), nullptr);
    magnet2 = load_bitmap((source_dir + "/media/magnet2.bmp").c_str(), nullptr);
    ASSERT_TRUE(title && magnet2);
  }
  void TearDown() override {
    if (title) destroy_bitmap(title);
    if (magnet2) destroy_bitmap(magnet2);
  }

  GameProcess start_game() { return GameProcess(game_binary, display.name(), source_dir, scratch); }

  // How far the second magnet stands from its start, or nullopt when it
  // cannot be seen.
  std::optional<double> second_magnet_offset() {
    BITMAP *shot = display.grab(scratch);
    if (!shot) return std::nullopt;
    const std::optional<Found> at = find_picture_on(shot, magnet2, 0.6);
    destroy_bitmap(shot);
    if (!at) return std::nullopt;
    return std::hypot(at->x - second_start_x, at->y - second_start_y);
  }

  // The largest offset of the second magnet over count shots in each of
  // which play went on (the screen changed since the shot before): watched
  // over play seen to happen, not over a length of time. -1 when play does
  // not go on within a generous bound.
  double furthest_offset(GameProcess &game, int count) {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    double furthest = 0;
    BITMAP *before = display.grab(scratch);
    if (!before) return -1;
    while (count > 0 && game.running() && std::chrono::steady_clock::now() < give_up) {
      pause_ms(100);
      BITMAP *shot = display.grab(scratch);
      if (!shot) break;
      bool changed = false;
      for (int y = 0; y < 480 && !changed; ++y)
        for (int x = 0; x < 640 && !changed; ++x)
          changed = getpixel(before, x, y) != getpixel(shot, x, y);
      destroy_bitmap(before);
      before = shot;
      if (!changed) continue;
      --count;
      if (const std::optional<Found> at = find_picture_on(shot, magnet2, 0.6))
        furthest = std::max(furthest, std::hypot(at->x - second_start_x, at->y - second_start_y));
    }
    destroy_bitmap(before);
    return count > 0 ? -1 : furthest;
  }

  // True once the second magnet is seen further than moved from its start;
  // false when the game ends or a generous bound passes first.
  bool second_magnet_moves(GameProcess &game) {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (game.running() && std::chrono::steady_clock::now() < give_up) {
      if (const auto offset = second_magnet_offset(); offset && *offset > moved) return true;
      pause_ms(100);
    }
    return false;
  }

  double title_share(BITMAP *shot) {
    return picture_match(shot, title, 320 - title->w / 2, 240 - title->h / 2);
  }

  BITMAP *title = nullptr, *magnet2 = nullptr;
  TempDir scratch;
  VirtualDisplay display;
};

TEST_F(PartnerDisplayTest, OneStartsAGameInWhichTheSecondMagnetMovesWithNoKeyHeld) {
  GameProcess game = start_game();
  ASSERT_TRUE(wait_for_title(display, game, scratch, title, 15000)) << game.error_output();
  display.hold_key("1", 300);
  ASSERT_TRUE(wait_for_play(display, game, scratch, 8000))
      << "no play after 1: " << game.error_output();
  EXPECT_TRUE(second_magnet_moves(game)) << "the second magnet never moved";
  EXPECT_TRUE(quit_with_escape(display, game, 5000));
}

TEST_F(PartnerDisplayTest, F2HandsTheSecondMagnetBackAndTakesItAgain) {
  GameProcess game = start_game();
  ASSERT_TRUE(wait_for_title(display, game, scratch, title, 15000)) << game.error_output();
  display.hold_key("1", 300);
  // F2 in the day card, before anything moves: nobody steers the second
  // magnet, and at rest beside the first it stays where it starts.
  BITMAP *day_picture = load_bitmap((source_dir + "/media/day.bmp").c_str(), nullptr);
  ASSERT_NE(day_picture, nullptr);
  const bool card = wait_until_shown(display, game, scratch, [&](BITMAP *shot) {
    return picture_match(shot, day_picture, 100, 100) > 0.95;
  });
  destroy_bitmap(day_picture);
  ASSERT_TRUE(card) << "no day card after 1: " << game.error_output();
  display.hold_key("F2", 200);
  ASSERT_TRUE(wait_for_play(display, game, scratch, 8000)) << game.error_output();
  const double still = furthest_offset(game, 12);
  EXPECT_GE(still, 0) << "play did not go on";
  EXPECT_LT(still, 2) << "handed back, yet it moved";
  display.hold_key("F2", 200);
  EXPECT_TRUE(second_magnet_moves(game)) << "taken again, yet it never moved";
  EXPECT_TRUE(quit_with_escape(display, game, 5000));
}

TEST_F(PartnerDisplayTest, TheTitleLeftAlonePlaysADemoAndAKeyBringsTheTitleBack) {
  GameProcess game = start_game();
  ASSERT_TRUE(wait_for_title(display, game, scratch, title, 15000)) << game.error_output();
  // Twenty seconds alone, and a few more for the demo's day card: waited
  // for as it shows (a score bar, the title gone), generously on a busy
  // machine.
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(90);
  bool demo = false;
  while (!demo && std::chrono::steady_clock::now() < give_up && game.running()) {
    pause_ms(250);
    BITMAP *shot = display.grab(scratch);
    if (!shot) continue;
    demo = read_score(shot).has_value() && title_share(shot) < 0.5;
    destroy_bitmap(shot);
  }
  ASSERT_TRUE(demo) << "no demo after 90 s alone on the title";
  BITMAP *first = display.grab(scratch);
  ASSERT_TRUE(first);
  const auto changed_from_first = [first](BITMAP *shot) {
    int changed = 0;
    for (int y = 0; y < 480; ++y)
      for (int x = 0; x < 640; ++x) changed += getpixel(first, x, y) != getpixel(shot, x, y);
    return changed;
  };
  BITMAP *second = grab_when(display, game, scratch,
                             [&](BITMAP *shot) { return changed_from_first(shot) > 500; });
  ASSERT_TRUE(second) << "the demo stands still";
  EXPECT_LT(title_share(second), 0.5) << "still the title after twenty seconds alone";
  EXPECT_TRUE(read_score(second).has_value()) << "no score bar: no game in the demo";
  destroy_bitmap(first);
  destroy_bitmap(second);

  // A key brings the title back at once, and starts no game.
  display.hold_key("Return", 300);
  ASSERT_TRUE(wait_for_title(display, game, scratch, title, 3000)) << "no title after the key";
  pause_ms(3000);
  BITMAP *later = display.grab(scratch);
  ASSERT_TRUE(later);
  EXPECT_GT(title_share(later), 0.95) << "the key that ended the demo started a game";
  EXPECT_FALSE(read_score(later).has_value());
  destroy_bitmap(later);
  EXPECT_TRUE(quit_with_escape(display, game, 5000));
}

}  // namespace

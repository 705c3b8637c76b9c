// The look the game is built around: a moving magnet leaves a fading trail,
// blue while the balls are good and red while they are evil, that a player
// can see on a screenshot. A game that draws thousands of frames a second
// fades every trail within milliseconds and fails here.
#include "display_harness.h"
#include "game_fixture.h"
#include "screen_reading.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

const std::string game_binary = POLARITY_BINARY;
const std::string source_dir = POLARITY_SOURCE_DIR;

// The darken filter keeps one channel: a trail pixel is pure blue (good) or
// pure red (evil), dimmer the older it is. This bright means it is young.
constexpr int visible_channel = 24;

// Behind a magnet's centre, beyond its own picture (40 pixels wide), along
// the way it came.
constexpr double trail_from = 30, trail_to = 70;

class TrailTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(display.ready()) << "Xvfb did not start";
    start_headless_allegro();
    for (const char *name : {"title", "magnet1", "magnet2", "ball1", "ball2"}) {
      BITMAP *picture = load_bitmap((source_dir + "/media/" + name + ".bmp").c_str(), nullptr);
      ASSERT_NE(picture, nullptr) << name;
      pictures.push_back(picture);
    }
  }
  void TearDown() override {
    for (BITMAP *picture : pictures) destroy_bitmap(picture);
    if (shot) destroy_bitmap(shot);
  }
  BITMAP *title() { return pictures[0]; }
  BITMAP *magnet(int i) { return pictures[1 + i]; }
  BITMAP *evil_ball() { return pictures[3]; }
  BITMAP *good_ball() { return pictures[4]; }

  void take() {
    if (shot) destroy_bitmap(shot);
    shot = display.grab(scratch);
    ASSERT_NE(shot, nullptr);
  }
  Polarity polarity() { return read_polarity(shot, evil_ball(), good_ball()); }

  // Holds a magnet's key and returns the share of pixels, on a strip
  // behind the magnet along its way, that are young trail in the given
  // channel (0 red, 2 blue) with the other two channels zero. -1 when the
  // magnet is not found or the poles changed meanwhile.
  double trail_behind(int which, const std::string &key, Polarity expected) {
    take();
    const auto from = find_picture_on(shot, magnet(which), 0.6);
    if (!from || polarity() != expected) return -1;
    display.key_down(key);
    pause_ms(1500);
    take();
    display.key_up(key);
    const auto to = find_picture_on(shot, magnet(which), 0.6);
    if (!to || polarity() != expected) return -1;
    const double dx = from->x - to->x, dy = from->y - to->y;
    const double length = std::hypot(dx, dy);
    if (length < trail_to) return -1;  // bounced or barely moved
    int young = 0, looked = 0;
    for (double t = trail_from; t <= trail_to; t += 1) {
      for (int side = -6; side <= 6; side += 3) {
        const int x = static_cast<int>(to->x + dx / length * t - dy / length * side);
        const int y = static_cast<int>(to->y + dy / length * t + dx / length * side);
        if (x < 0 || y < 0 || x >= shot->w || y >= shot->h) continue;
        const Rgb c = rgb_at(shot, x, y);
        const int kept = expected == Polarity::evil ? c.r : c.b;
        const int others = expected == Polarity::evil ? c.g + c.b : c.r + c.g;
        ++looked;
        if (kept >= visible_channel && others == 0) ++young;
      }
    }
    return looked ? double(young) / looked : -1;
  }

  TempDir scratch;
  VirtualDisplay display;
  std::vector<BITMAP *> pictures;
  BITMAP *shot = nullptr;
};

TEST_F(TrailTest, AMovingMagnetLeavesABlueTrailThenARedOneOnceThePolesChange) {
  GameProcess game(game_binary, display.name(), source_dir, scratch);
  ASSERT_TRUE(wait_for_title(display, game, scratch, title(), 15000)) << game.error_output();
  display.hold_key("Return", 300);
  bool playing = false;
  for (int waited = 0; waited < 8000 && !playing; waited += 200) {
    pause_ms(200);
    take();
    playing = read_score(shot).has_value();
  }
  ASSERT_TRUE(playing) << "no play after the day card";

  // Good polarity: RIGHT sends the first magnet down-right from its rest.
  // (The poles may change at any moment; then the next good spell is used.)
  double blue = -1;
  for (int attempt = 0; attempt < 20 && blue < 0 && game.running(); ++attempt) {
    blue = trail_behind(0, attempt % 2 ? "Left" : "Right", Polarity::good);
    if (blue < 0) pause_ms(500);
  }
  EXPECT_GT(blue, 0.3) << "no blue trail behind the moving magnet";

  // Evil polarity, within a generous bound: D moves the second magnet.
  double red = -1;
  int tries = 0;
  for (int waited = 0; waited < 90000 && red < 0 && game.running(); waited += 300) {
    take();
    if (polarity() == Polarity::evil)
      red = trail_behind(1, tries++ % 2 ? "a" : "d", Polarity::evil);
    else
      pause_ms(300);
  }
  EXPECT_GT(red, 0.3) << "no red trail behind the moving magnet";

  ASSERT_TRUE(quit_with_escape(display, game, 2000)) << "ESC did not quit";
  EXPECT_EQ(game.exit_status(), 0);
}

}  // namespace

// The look the game is built around: a moving magnet leaves a fading trail,
// blue while the balls are good and red while they are evil, that a player
// can see on a screenshot. A game that draws thousands of frames a second
// fades every trail within milliseconds and fails here.
#include "display_harness.h"
#include "game_fixture.h"
#include "screen_reading.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <utility>

namespace {

const std::string game_binary = POLARITY_BINARY;
const std::string source_dir = POLARITY_SOURCE_DIR;

// The darken filter keeps one channel: a trail pixel is pure blue (good) or
// pure red (evil), dimmer the older it is. This bright means it is young.
constexpr int visible_channel = 16;

// Behind a magnet's centre, beyond its own picture (40 pixels wide), along
// the way it came.
constexpr double trail_from = 30, trail_to = 70;
constexpr double band_half_width = 20;

// Young trail pixels on that band (41 x 41) that show a trail: a magnet
// leaves a hundred or more where the game fades at its pace, next to none
// where every trail is gone within milliseconds.
constexpr int trail_pixels = 40;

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

  // Holds a magnet's key and counts, on the band the magnet swept behind
  // its picture, the pixels that are young trail in the polarity's channel
  // (red evil, blue good) with the other two channels zero. -1 when the
  // magnet is not found, barely moved, or the poles changed meanwhile.
  int trail_behind(int which, const std::string &key, Polarity expected) {
    take();
    const auto from = find_picture_on(shot, magnet(which), 0.6);
    if (!from || polarity() != expected) return -1;
    display.key_down(key);
    pause_ms(2000);
    take();
    display.key_up(key);
    const char *keep = std::getenv("POLARITY_SCREENSHOT_DIR");
    if (keep && *keep)
      display.save_screen(std::string(keep) + "/trail-" +
                          (expected == Polarity::evil ? "evil" : "good") + ".png");
    const auto to = find_picture_on(shot, magnet(which), 0.6);
    if (!to || polarity() != expected) return -1;
    const double dx = from->x - to->x, dy = from->y - to->y;
    const double length = std::hypot(dx, dy);
    if (length < trail_to) return -1;
    std::set<std::pair<int, int>> young;
    for (double t = trail_from; t <= trail_to; t += 0.5) {
      for (double side = -band_half_width; side <= band_half_width; side += 0.5) {
        const int x = static_cast<int>(to->x + (dx * t - dy * side) / length);
        const int y = static_cast<int>(to->y + (dy * t + dx * side) / length);
        if (x < 0 || y < 0 || x >= shot->w || y >= shot->h) continue;
        const Rgb c = rgb_at(shot, x, y);
        const int kept = expected == Polarity::evil ? c.r : c.b;
        const int others = expected == Polarity::evil ? c.g + c.b : c.r + c.g;
        if (kept >= visible_channel && others == 0) young.insert({x, y});
      }
    }
    return static_cast<int>(young.size());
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
  // A sweep can go wrong for reasons of its own (the poles change, the
  // magnet bounces off an edge or is pulled round by the other), so the
  // magnets sweep to and fro until one sweep shows its trail, within a
  // generous time. A game whose trails fade within milliseconds shows none
  // on any sweep.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  auto in_time = [&] { return std::chrono::steady_clock::now() < deadline && game.running(); };
  int blue = -1, sweeps = 0;
  while (blue < trail_pixels && in_time()) {
    blue = std::max(blue, trail_behind(0, sweeps++ % 2 ? "Left" : "Right", Polarity::good));
    if (blue < trail_pixels) pause_ms(300);
  }
  EXPECT_GE(blue, trail_pixels) << "no blue trail behind the moving magnet in " << sweeps
                                << " sweeps";
  std::printf("young blue trail pixels: %d (sweep %d)\n", blue, sweeps);

  // Evil polarity: D and A sweep the second magnet.
  int red = -1;
  sweeps = 0;
  while (red < trail_pixels && in_time()) {
    take();
    if (polarity() == Polarity::evil)
      red = std::max(red, trail_behind(1, sweeps++ % 2 ? "a" : "d", Polarity::evil));
    else
      pause_ms(300);
  }
  EXPECT_GE(red, trail_pixels) << "no red trail behind the moving magnet in " << sweeps
                               << " sweeps";
  std::printf("young red trail pixels: %d (sweep %d)\n", red, sweeps);

  ASSERT_TRUE(quit_with_escape(display, game, 2000)) << "ESC did not quit";
  EXPECT_EQ(game.exit_status(), 0);
}

}  // namespace

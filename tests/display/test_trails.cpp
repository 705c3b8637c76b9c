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
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

const std::string game_binary = POLARITY_BINARY;
const std::string source_dir = POLARITY_SOURCE_DIR;

// The darken filter keeps one channel: a trail pixel is pure blue (good) or
// pure red (evil), dimmer the older it is, and black after about a hundred
// frames. Any light left in that one channel, away from what is drawn now,
// is trail.
constexpr int visible_channel = 1;

// Behind a magnet's centre, beyond its own picture (40 pixels wide), along
// the way it came.
constexpr double trail_from = 30, trail_to = 70;
constexpr int band_half_width = 20;

// A pixel counts as trail only this far from anything drawn in the current
// frame (a pixel with two or more channels lit: a sprite, the tether, the
// sparks), whose one-channel edges and last few frames are no trail.
constexpr int clear_radius = 6;

// Trail pixels on that band that show a trail: where the game fades at its
// pace, the first magnet's silver tips leave hundreds in blue and its
// orange bend a thousand or so in red; where every trail is gone within
// milliseconds, none but stray edges of evil balls.
constexpr int blue_trail_pixels = 30;
constexpr int red_trail_pixels = 100;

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

  // Where the magnet's picture stands on the current shot, in play only.
  std::optional<Found> magnet_in_play(int which, Polarity expected) {
    if (!read_score(shot) || polarity() != expected) return std::nullopt;
    return find_picture_on(shot, magnet(which), 0.9);
  }

  // Holds a magnet's key until it is seen to have swept trail_to pixels (or
  // a generous bound passes) and counts, on the band the magnet
  // swept behind its picture, the pixels that are young trail in the
  // polarity's channel (red evil, blue good) with the other two channels
  // zero and nothing drawn near them. -1 when the sweep cannot be judged:
  // the magnet is lost, moved too little (as when the key first has to
  // turn it round), or the poles or the phase (play) changed.
  int trail_behind(int which, const std::string &key, Polarity expected) {
    take();
    const auto from = magnet_in_play(which, expected);
    if (!from) return -1;
    display.key_down(key);
    // Shots while the key is held, until the sweep is seen long enough to
    // judge; a magnet hidden for a shot is looked for again, one lost or
    // stuck until the bound is judged below as before.
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (;;) {
      take();
      const auto now = magnet_in_play(which, expected);
      if (now && std::hypot(from->x - now->x, from->y - now->y) >= trail_to) break;
      if (std::chrono::steady_clock::now() >= give_up) break;
      pause_ms(50);
    }
    display.key_up(key);
    const char *keep = std::getenv("POLARITY_SCREENSHOT_DIR");
    if (keep && *keep)
      display.save_screen(std::string(keep) + "/trail-" +
                          (expected == Polarity::evil ? "evil" : "good") + ".png");
    const auto to = magnet_in_play(which, expected);
    if (!to) return -1;
    const double dx = from->x - to->x, dy = from->y - to->y;
    const double length = std::hypot(dx, dy);
    if (length < trail_to) return -1;  // turned round, or bounced

    // Lit now: two or more channels. Summed over the screen, so that the
    // square around any pixel is looked up at once.
    const int w = shot->w, h = shot->h;
    std::vector<int> lit((w + 1) * (h + 1), 0);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const Rgb c = rgb_at(shot, x, y);
        const int now = (c.r > 0) + (c.g > 0) + (c.b > 0) >= 2;
        lit[(y + 1) * (w + 1) + x + 1] =
            now + lit[y * (w + 1) + x + 1] + lit[(y + 1) * (w + 1) + x] - lit[y * (w + 1) + x];
      }
    auto lit_near = [&](int x, int y) {
      const int x0 = std::max(0, x - clear_radius), x1 = std::min(w, x + clear_radius + 1);
      const int y0 = std::max(0, y - clear_radius), y1 = std::min(h, y + clear_radius + 1);
      return lit[y1 * (w + 1) + x1] - lit[y0 * (w + 1) + x1] - lit[y1 * (w + 1) + x0] +
                 lit[y0 * (w + 1) + x0] >
             0;
    };

    std::set<std::pair<int, int>> young;
    for (double t = trail_from; t <= trail_to; t += 0.5) {
      for (double side = -band_half_width; side <= band_half_width; side += 0.5) {
        const int x = static_cast<int>(to->x + (dx * t - dy * side) / length);
        const int y = static_cast<int>(to->y + (dy * t + dx * side) / length);
        if (x < 0 || y < 0 || x >= w || y >= h) continue;
        const Rgb c = rgb_at(shot, x, y);
        const int kept = expected == Polarity::evil ? c.r : c.b;
        const int others = expected == Polarity::evil ? c.g + c.b : c.r + c.g;
        if (kept >= visible_channel && others == 0 && !lit_near(x, y)) young.insert({x, y});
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
  ASSERT_TRUE(wait_for_play(display, game, scratch, 60000)) << "no play after the day card";

  // Good polarity: RIGHT sends the first magnet down-right from its rest,
  // its silver tips ahead of a blue streak. (Going up-left, the tips lead
  // and the trail behind is the orange bend, which has no blue.)
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  auto in_time = [&] { return std::chrono::steady_clock::now() < deadline && game.running(); };
  int blue = -1, sweeps = 0;
  while (blue < blue_trail_pixels && in_time()) {
    const int counted = trail_behind(0, sweeps++ % 2 ? "Left" : "Right", Polarity::good);
    std::printf("good sweep %d: %d\n", sweeps, counted);
    blue = std::max(blue, counted);
    if (blue < blue_trail_pixels) pause_ms(300);
  }
  EXPECT_GE(blue, blue_trail_pixels)
      << "no blue trail behind the moving magnet in " << sweeps << " sweeps";
  std::printf("blue trail pixels: %d (sweep %d)\n", blue, sweeps);

  // Evil polarity: the first magnet again, to and fro; its orange bend
  // streaks red whichever way it goes.
  int red = -1;
  const int good_sweeps = sweeps;
  while (red < red_trail_pixels && in_time()) {
    take();
    if (polarity() == Polarity::evil) {
      const int counted = trail_behind(0, sweeps++ % 2 ? "Left" : "Right", Polarity::evil);
      std::printf("evil sweep %d: %d\n", sweeps - good_sweeps, counted);
      red = std::max(red, counted);
    } else
      pause_ms(300);
  }
  EXPECT_GE(red, red_trail_pixels)
      << "no red trail behind the moving magnet in " << sweeps - good_sweeps << " sweeps";
  std::printf("red trail pixels: %d (sweep %d)\n", red, sweeps - good_sweeps);

  ASSERT_TRUE(quit_with_escape(display, game, 2000)) << "ESC did not quit";
  EXPECT_EQ(game.exit_status(), 0);
}

}  // namespace

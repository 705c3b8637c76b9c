// The replay viewer's line as a player sees it on a real display: over the
// playback's pictures, it says the speed or that the replay is paused, and
// the place; a pause or a new speed shows at once, even with no tick played.
#include "display_harness.h"
#include "headless.h"
#include "recorder/format.h"
#include "replay/replay_commands.h"
#include "screen_reading.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

const std::string game_binary = POLARITY_BINARY;
const std::string source_dir = POLARITY_SOURCE_DIR;
// A short game recorded with the shipped pictures: it plays back with them.
const std::string recording = source_dir + "/tests/data/version2.replay";

// What a line on the screen says.
struct Shown {
  int speed = 0;  // index into viewer_speeds; unused when paused
  bool paused = false;
  std::uint32_t tick = 0;
};

class ReplayLineDisplayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(display.ready()) << "Xvfb did not start";
    start_headless_allegro();
    std::vector<std::uint8_t> bytes;
    std::string error;
    ASSERT_TRUE(read_replay_file(recording, &bytes, &error)) << error;
    ticks = replay_tick_count(bytes);
    ASSERT_GT(ticks, 300u) << "too short a recording to act on while it plays";
    title = load_bitmap((source_dir + "/media/title.bmp").c_str(), nullptr);
    ASSERT_NE(title, nullptr);
    draw_every_line();
  }
  void TearDown() override {
    for (BITMAP *picture : {shot, title})
      if (picture) destroy_bitmap(picture);
  }

  // Pixels not black above the line's band: the playback's picture.
  int lit_pixels_above_line() const {
    int lit = 0;
    for (int y = 0; y < viewer_line_centre_y - 12; ++y)
      for (int x = 0; x < shot->w; ++x) lit += (getpixel(shot, x, y) & 0xFFFFFF) != 0;
    return lit;
  }

  // Every line the viewer can show for this recording, as the screen shows
  // it: white in the game's font on black, centred at the bottom of the field
  // (which stands at the top left of the 640 x 480 screen), with two black
  // pixels all around; its pixels, one byte each, 1 for white.
  struct Look {
    Shown shown;
    int left, top, w, h;
    std::vector<std::uint8_t> white;
  };
  void draw_every_line() {
    for (std::uint32_t tick = 0; tick <= ticks; ++tick) {
      draw_line({0, true, tick});
      for (int speed = 0; speed < static_cast<int>(std::size(viewer_speeds)); ++speed)
        draw_line({speed, false, tick});
    }
  }
  void draw_line(const Shown &shown) {
    const std::string line = viewer_line(shown.speed, shown.paused, shown.tick, ticks);
    const int w = text_length(font, line.c_str()) + 4, h = text_height(font) + 4;
    Look look{shown, 320 - w / 2, viewer_line_centre_y - h / 2, w, h, {}};
    BITMAP *drawn = create_bitmap_ex(32, w, h);
    clear_to_color(drawn, makecol32(0, 0, 0));
    textout_centre_ex(drawn, font, line.c_str(), 320 - look.left,
                      viewer_line_centre_y - look.top - text_height(font) / 2,
                      makecol32(255, 255, 255), -1);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) look.white.push_back((getpixel(drawn, x, y) & 0xFFFFFF) != 0);
    destroy_bitmap(drawn);
    looks.push_back(std::move(look));
  }

  // The line the screen shows; nullopt when none of the viewer's is there.
  std::optional<Shown> read_line() const {
    // The screen's pixels about the line: 0 black, 1 white, 2 other.
    constexpr int band_top = viewer_line_centre_y - 12, band_h = 24;
    std::vector<std::uint8_t> band(640 * band_h);
    for (int y = 0; y < band_h; ++y)
      for (int x = 0; x < 640; ++x) {
        const int c = getpixel(shot, x, band_top + y) & 0xFFFFFF;
        band[y * 640 + x] = c == 0 ? 0 : c == 0xFFFFFF ? 1 : 2;
      }
    for (const Look &look : looks) {
      bool same = true;
      for (int y = 0; y < look.h && same; ++y)
        for (int x = 0; x < look.w && same; ++x)
          same =
              band[(look.top - band_top + y) * 640 + look.left + x] == look.white[y * look.w + x];
      if (same) return look.shown;
    }
    return std::nullopt;
  }

  // Polls the screen until its line is one that wanted accepts, at most ms
  // or until the viewer ends; the line, or nullopt.
  std::optional<Shown> wait_for_line(GameProcess &viewer,
                                     const std::function<bool(const Shown &)> &wanted, int ms) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < until && viewer.running()) {
      if (shot) destroy_bitmap(shot);
      shot = display.grab(scratch);
      if (!shot) return std::nullopt;
      if (const std::optional<Shown> line = read_line(); line && wanted(*line)) return line;
      pause_ms(50);
    }
    return std::nullopt;
  }

  // Holds key down until the screen's line is one that wanted accepts: the
  // viewer reads the key as one press however long it is held.
  std::optional<Shown> press_until(GameProcess &viewer, const std::string &key,
                                   const std::function<bool(const Shown &)> &wanted) {
    display.key_down(key);
    const std::optional<Shown> line = wait_for_line(viewer, wanted, 20000);
    display.key_up(key);
    return line;
  }

  TempDir scratch;
  VirtualDisplay display;
  std::uint32_t ticks = 0;
  BITMAP *shot = nullptr;
  BITMAP *title = nullptr;
  std::vector<Look> looks;
  const std::string state = scratch.path() + "/state";
};

TEST_F(ReplayLineDisplayTest, SaysTheSpeedOrThePauseAndThePlaceOverThePlayback) {
  GameProcess viewer(game_binary, display.name(), source_dir, scratch, {"XDG_STATE_HOME=" + state},
                     {"--replay", recording});
  // At the start: 1x, over the playback's own pictures.
  const std::optional<Shown> start = wait_for_line(
      viewer, [](const Shown &s) { return !s.paused && s.speed == 0; }, 30000);
  ASSERT_TRUE(start) << "no line over the playback: " << viewer.error_output();

  // A pause shows at once, though no tick is played from then on, and the
  // place stands.
  const std::optional<Shown> paused =
      press_until(viewer, "space", [](const Shown &s) { return s.paused; });
  ASSERT_TRUE(paused) << "the pause did not show";
  EXPECT_GE(paused->tick, start->tick);
  EXPECT_LT(paused->tick, ticks);
  for (int look = 0; look < 3; ++look) {
    const std::optional<Shown> still = wait_for_line(
        viewer, [](const Shown &) { return true; }, 5000);
    ASSERT_TRUE(still);
    EXPECT_TRUE(still->paused);
    EXPECT_EQ(still->tick, paused->tick);
  }
  // While paused the playback's picture stays under the line.
  EXPECT_GT(lit_pixels_above_line(), 100) << "no picture under the line";

  // SPACE again: on at 1x from where it stood.
  const std::optional<Shown> going =
      press_until(viewer, "space", [](const Shown &s) { return !s.paused; });
  ASSERT_TRUE(going) << "the end of the pause did not show";
  EXPECT_EQ(going->speed, 0);
  EXPECT_GE(going->tick, paused->tick);

  // The fourth speed, 8x, shows at once; the place goes on from there.
  const std::optional<Shown> fast =
      press_until(viewer, "4", [](const Shown &s) { return !s.paused && s.speed == 3; });
  ASSERT_TRUE(fast) << "8x did not show";
  EXPECT_GE(fast->tick, going->tick);

  // The last picture, held a moment: the place is the last tick of all.
  const std::optional<Shown> end = wait_for_line(
      viewer, [this](const Shown &s) { return s.tick == ticks; }, 60000);
  ASSERT_TRUE(end) << "the line did not reach the end: " << viewer.error_output();
  EXPECT_EQ(end->speed, 3);
  EXPECT_FALSE(end->paused);
  EXPECT_TRUE(read_score(shot)) << "no score bar under the last line";
  EXPECT_NE(viewer.output().find(": identical"), std::string::npos) << viewer.output();

  // The title after it has no such line.
  ASSERT_TRUE(wait_for_title(display, viewer, scratch, title, 20000));
  if (shot) destroy_bitmap(shot);
  shot = display.grab(scratch);
  ASSERT_TRUE(shot);
  EXPECT_FALSE(read_line()) << "the line stayed on the title";
  ASSERT_TRUE(quit_with_escape(display, viewer, 5000));
}

}  // namespace

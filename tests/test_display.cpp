// The picture on screens of any size: the factor picked, the place, the
// k x k blocks, and the toggle keys kept away from the game's controls.
#include "controls/controls.h"
#include "display/scaling.h"
#include "display/screen_mode.h"
#include "display/show.h"
#include "display/toggle_keys.h"
#include "game/main_loop.h"
#include "game_fixture.h"
#include "pictures/canvas.h"

#include <gtest/gtest.h>

#include <random>

namespace {

std::uint32_t &pixel_ref(BITMAP *bmp, int x, int y) {
  return reinterpret_cast<std::uint32_t *>(bmp->line[y])[x];
}

TEST(ScalingTest, TheFactorIsTheLargestThatFitsAndAWindowLeavesRoomForPanels) {
  struct Case {
    int w, h;
    int full, window;
  };
  const Case cases[] = {
      {640, 480, 1, 1},   {800, 600, 1, 1},   {1280, 960, 2, 1},
      {1920, 1080, 2, 2}, {2560, 1440, 3, 2}, {3840, 2160, 4, 4},
      {1366, 768, 1, 1},  {7680, 4320, 9, 8}, {320, 200, 1, 1},  // too small for any: still 1
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
    EXPECT_EQ(largest_fitting_scale(field_width, field_height, c.w, c.h), c.full);
    EXPECT_EQ(window_scale(field_width, field_height, c.w, c.h), c.window);
  }
}

TEST(ScalingTest, AWantedFactorIsTakenOnlyWhenItFits) {
  EXPECT_EQ(fitted_scale(0, 4), 4);
  EXPECT_EQ(fitted_scale(3, 4), 3);
  EXPECT_EQ(fitted_scale(4, 4), 4);
  EXPECT_EQ(fitted_scale(5, 4), 4);
}

TEST(ScalingTest, ThePictureIsCentred) {
  const Placement at = centre_picture(field_width, field_height, 2, 1920, 1080);
  EXPECT_EQ(at.left, 320);
  EXPECT_EQ(at.top, 60);
  const Placement odd = centre_picture(field_width, field_height, 1, 641, 481);
  EXPECT_EQ(odd.left, 0);
  EXPECT_EQ(odd.top, 0);
}

// Every picture pixel becomes a k x k block at its place and nothing outside
// the picture's area is touched; odd places test the unaligned stores.
TEST(ScalingTest, EachPixelBecomesAScaleByScaleBlockAndNothingElseChanges) {
  start_headless_allegro();
  BITMAP *picture = create_bitmap_ex(32, field_width, field_height);
  std::mt19937 gen(3);
  for (int y = 0; y < picture->h; ++y)
    for (int x = 0; x < picture->w; ++x) pixel_ref(picture, x, y) = gen() & 0xFFFFFF;
  constexpr std::uint32_t untouched = 0xABCDEF;
  struct Case {
    int scale, left, top;
  };
  for (const Case c : {Case{1, 0, 0}, Case{2, 320, 60}, Case{2, 1, 3}, Case{3, 5, 2},
                       Case{4, 640, 120}, Case{4, 3, 1}}) {
    SCOPED_TRACE(testing::Message() << "k " << c.scale << " at " << c.left << "," << c.top);
    BITMAP *dst = create_bitmap_ex(32, field_width * c.scale + c.left + 7,
                                   field_height * c.scale + c.top + 5);
    clear_to_color(dst, untouched);
    scale_picture(picture, dst, c.scale, c.left, c.top);
    for (int y = 0; y < dst->h; ++y)
      for (int x = 0; x < dst->w; ++x) {
        const int px = x - c.left, py = y - c.top;
        const bool inside =
            px >= 0 && py >= 0 && px < field_width * c.scale && py < field_height * c.scale;
        const std::uint32_t want = inside ? pixel(picture, px / c.scale, py / c.scale) : untouched;
        ASSERT_EQ(pixel(dst, x, y), want) << x << "," << y;
      }
    destroy_bitmap(dst);
  }
  destroy_bitmap(picture);
}

// The scaled copy at every factor the game takes, against the copy done
// the straightforward way, pixel by pixel: a full-width row (the game's
// picture), and an odd width that leaves each vector pass a remainder, at
// aligned and odd places.
TEST(ScalingTest, EveryFactorFromOneToSixteenCopiesAsTheStraightforwardWay) {
  start_headless_allegro();
  constexpr std::uint32_t untouched = 0xABCDEF;
  constexpr int margin = 5;
  struct Picture {
    int w, h;
  };
  struct Place {
    int left, top;
  };
  std::mt19937 gen(5);
  for (const Picture size : {Picture{field_width, 3}, Picture{13, 4}, Picture{1, 1}}) {
    BITMAP *picture = create_bitmap_ex(32, size.w, size.h);
    for (int y = 0; y < picture->h; ++y)
      for (int x = 0; x < picture->w; ++x) pixel_ref(picture, x, y) = gen() & 0xFFFFFF;
    for (int scale = 1; scale <= 16; ++scale) {
      for (const Place at : {Place{0, 0}, Place{4, 2}, Place{3, 1}, Place{1, 3}}) {
        SCOPED_TRACE(testing::Message() << size.w << "x" << size.h << " at k " << scale << ", "
                                        << at.left << "," << at.top);
        const int w = size.w * scale + at.left + margin, h = size.h * scale + at.top + margin;
        BITMAP *dst = create_bitmap_ex(32, w, h);
        BITMAP *want = create_bitmap_ex(32, w, h);
        clear_to_color(dst, untouched);
        clear_to_color(want, untouched);
        for (int py = 0; py < size.h; ++py)
          for (int px = 0; px < size.w; ++px)
            for (int dy = 0; dy < scale; ++dy)
              for (int dx = 0; dx < scale; ++dx)
                pixel_ref(want, at.left + px * scale + dx, at.top + py * scale + dy) =
                    pixel(picture, px, py);
        scale_picture(picture, dst, scale, at.left, at.top);
        for (int y = 0; y < h; ++y)
          for (int x = 0; x < w; ++x)
            ASSERT_EQ(pixel(dst, x, y), pixel(want, x, y)) << x << "," << y;
        destroy_bitmap(dst);
        destroy_bitmap(want);
      }
    }
    destroy_bitmap(picture);
  }
}

class ToggleKeysTest : public GameTest {
 protected:
  void SetUp() override {
    GameTest::SetUp();
    reset_toggle_keys();
  }
  void TearDown() override {
    key[KEY_ALT] = 0;
    key[KEY_ENTER] = 0;
    key[KEY_F11] = 0;
    reset_toggle_keys();
    GameTest::TearDown();
  }
};

TEST_F(ToggleKeysTest, AltEnterAndF11ToggleOncePerPress) {
  EXPECT_FALSE(toggle_key_pressed());
  key[KEY_ALT] = 1;
  key[KEY_ENTER] = 1;
  EXPECT_TRUE(toggle_key_pressed());
  EXPECT_FALSE(toggle_key_pressed());  // still held: no second toggle
  key[KEY_ALT] = 0;
  EXPECT_FALSE(toggle_key_pressed());  // ENTER left down after the chord
  key[KEY_ENTER] = 0;
  EXPECT_FALSE(toggle_key_pressed());
  key[KEY_ENTER] = 1;
  EXPECT_FALSE(toggle_key_pressed());  // ENTER alone is the game's
  key[KEY_ENTER] = 0;
  key[KEY_F11] = 1;
  EXPECT_TRUE(toggle_key_pressed());
  EXPECT_FALSE(toggle_key_pressed());
}

// ENTER starts a game on the title: Alt+Enter must not, even when Alt is
// let go before ENTER.
TEST_F(ToggleKeysTest, AltEnterOnTheTitleDoesNotStartAGame) {
  key[KEY_ALT] = 1;
  key[KEY_ENTER] = 1;
  gather_controls();
  EXPECT_FALSE(holds(controls, control_start));
  show_buffer();  // the display sees the chord between two frames
  key[KEY_ALT] = 0;
  gather_controls();
  EXPECT_FALSE(holds(controls, control_start));
  key[KEY_ENTER] = 0;
  show_buffer();
  key[KEY_ENTER] = 1;
  gather_controls();
  EXPECT_TRUE(holds(controls, control_start));
}

}  // namespace

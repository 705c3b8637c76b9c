// The play frame: score bar, filter parity, brain flash, showing the buffer.
#include "game_fixture.h"
#include "pictures/canvas.h"
#include "presentation/frame.h"

#include <cstdint>

namespace {

class FrameTest : public GameTest {};

// What the score bar puts at (x, y) for a score, from its documented geometry:
// centre mark x 319 ... 321, y 8 ... 22; positive bar i at x 323 + 3i ... 324 + 3i,
// negative bar i (i <= 0) at x 316 + 3i ... 317 + 3i, both y 10 ... 20.
std::uint32_t expected_bar_pixel(int score_value, int x, int y, std::uint32_t bar_colour) {
  if (x >= 319 && x <= 321 && y >= 8 && y <= 22) return makecol(255, 255, 255);
  if (y < 10 || y > 20) return 0;
  if (score_value > 0 && x >= 323 && (x - 323) % 3 != 2 && (x - 323) / 3 < score_value)
    return bar_colour;
  if (score_value < 0 && x <= 317 && (317 - x) % 3 != 2 && (317 - x) / 3 < -score_value)
    return bar_colour;
  return 0;
}

TEST_F(FrameTest, ScoreBarDrawsOneBarPerPointInTheScoresColour) {
  struct Case {
    int score;
    int r, g;  // bar colour, blue is always 64
    int outermost_x;
  };
  const Case cases[] = {
      {0, 0, 0, 321},  // centre mark only
      {1, 252, 255, 324}, {-1, 255, 252, 316}, {99, 2, 255, 618},
      {-99, 255, 2, 22},  {50, 127, 255, 471},
  };
  for (const Case &c : cases) {
    clear_bitmap(buffer);
    score = c.score;
    draw_progress();
    const std::uint32_t colour = makecol(c.r, c.g, 64);
    for (int y = 6; y <= 24; ++y)
      for (int x = 0; x < 640; ++x)
        ASSERT_EQ(pixel(buffer, x, y), expected_bar_pixel(c.score, x, y, colour))
            << "score " << c.score << " at " << x << "," << y;
    EXPECT_NE(pixel(buffer, c.outermost_x, 15), 0u) << "score " << c.score;
  }
}

TEST_F(FrameTest, EverySecondFrameFiltersInThePolaritysColour) {
  struct Case {
    int frames_before;
    bool evil;
    std::uint32_t corner;  // a pixel nothing else draws over
  };
  const Case cases[] = {
      {0, false, 0xFFFFFF},   // frame 1: odd, unfiltered
      {1, false, 226},        // frame 2: blue filter
      {1, true, 229u << 16},  // frame 2: red filter
      {2, true, 0xFFFFFF},    // frame 3
      {5, false, 226},
  };
  for (const Case &c : cases) {
    clear_to_color(buffer, 0xFFFFFF);
    frame_count = c.frames_before;
    evil_balls = c.evil;
    seconds = 1;  // no brain flash
    draw_play_frame();
    EXPECT_EQ(frame_count, c.frames_before + 1);
    EXPECT_EQ(pixel(buffer, 639, 479), c.corner) << "after frame " << c.frames_before;
  }
}

TEST_F(FrameTest, BrainFlashesOnMultiplesOfTenToThirteenAndAdvancesTheBeat) {
  // 8580 is a multiple of 10, 11, 12 and 13, so the flash cannot miss; 7 is a
  // multiple of none.
  struct Case {
    int beat;
    bool flash;
  };
  for (const Case c : {Case{0, true}, Case{8580, true}, Case{7, false}, Case{9, false}}) {
    clear_bitmap(buffer);
    seconds = c.beat;
    draw_play_frame();
    EXPECT_EQ(seconds, c.flash ? c.beat + 1 : c.beat);
    // The brain is centred: its top-left corner at (210, 155).
    const std::uint32_t brain = test_picture_colour(bg);
    EXPECT_EQ(pixel(buffer, 211, 156) == brain, c.flash) << "beat " << c.beat;
    EXPECT_EQ(pixel(buffer, 428, 323) == brain, c.flash) << "beat " << c.beat;
    EXPECT_NE(pixel(buffer, 209, 156), brain);
  }
}

TEST_F(FrameTest, FrameIsShownOnTheScreen) {
  score = 10;
  seconds = 1;
  draw_play_frame();
  for (int y = 0; y < 480; y += 7)
    for (int x = 0; x < 640; x += 3) ASSERT_EQ(pixel(screen, x, y), pixel(buffer, x, y));
  EXPECT_EQ(pixel(screen, 320, 15), static_cast<std::uint32_t>(white));
}

}  // namespace

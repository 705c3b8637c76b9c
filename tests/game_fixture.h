// Headless Allegro for tests: memory bitmaps, a 640 x 480 "screen" and the
// game state reset to its start-of-process values before every test.
#pragma once

#include <gtest/gtest.h>

#include <allegro.h>

#include <cstdint>
#include <string>

// Sizes of the stand-in pictures the fixture creates. The real pictures are
// art and may change size; tests that depend on a size use these.
constexpr int test_ball_size = 20;
constexpr int test_magnet_size = 40;
constexpr int test_bnana_size = 24;
constexpr int test_brain_w = 220, test_brain_h = 170;

// Brings up Allegro without a display, once per process: memory bitmaps,
// drawing, makecol and samples work; SCREEN_W and SCREEN_H read 640 x 480.
void start_headless_allegro();

// Puts every process-wide variable back to its value at process start.
void reset_game_state();

// Creates buffer (black) and stand-in pictures of known sizes, each a solid
// colour on the pink mask; destroyed again by destroy_pictures().
void create_test_pictures();

// The pixel word at (x, y) of a 32-bit memory bitmap.
inline std::uint32_t pixel(BITMAP *bmp, int x, int y) {
  return reinterpret_cast<std::uint32_t *>(bmp->line[y])[x];
}

// Fixture for tests of the game: headless Allegro, fresh state, stand-in
// pictures, the generator seeded with 1.
class GameTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
};

// Colours of the stand-in pictures, as 32-bit pixel words.
std::uint32_t test_picture_colour(BITMAP *picture);

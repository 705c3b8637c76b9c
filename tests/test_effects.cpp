// The four whole-buffer pixel passes, against their definition.
#include "effects/effects.h"
#include "game_fixture.h"
#include "pictures/canvas.h"
#include "pixel_reference.h"

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace {

// Writes one 32-bit word into every pixel through the row pointers, so the bitmap must be 32 bits
// a pixel; any top byte in word is stored as well, which the top-byte test relies on.
void fill(BITMAP *bmp, std::uint32_t word) {
  for (int y = 0; y < bmp->h; ++y)
    for (int x = 0; x < bmp->w; ++x) reinterpret_cast<std::uint32_t *>(bmp->line[y])[x] = word;
}

void fill_random(BITMAP *bmp, unsigned seed) {
  // The fixed seed gives the same buffer on every run, and masking with 0xFFFFFF keeps the top
  // byte zero, as real pictures leave it.
  std::mt19937 gen(seed);
  for (int y = 0; y < bmp->h; ++y)
    for (int x = 0; x < bmp->w; ++x)
      reinterpret_cast<std::uint32_t *>(bmp->line[y])[x] = gen() & 0xFFFFFF;
}

class EffectsTest : public GameTest {};

// Products are truncated, not rounded: 252 x 0.9 = 226.8 gives 226 and 255 x 0.9 = 229.5 gives
// 229; the two corners are the first and last pixels of the 640 x 480 buffer.
TEST_F(EffectsTest, WhiteBufferDarkensToOneChannel) {
  fill(buffer, 0xFFFFFF);
  bluefilter_darken(buffer);
  EXPECT_EQ(pixel(buffer, 0, 0), 226u);  // blue 252 x 0.9
  EXPECT_EQ(pixel(buffer, 639, 479), 226u);

  fill(buffer, 0xFFFFFF);
  redfilter_darken(buffer);
  EXPECT_EQ(pixel(buffer, 0, 0), 229u << 16);  // red 255 x 0.9
  EXPECT_EQ(pixel(buffer, 639, 479), 229u << 16);
}

TEST_F(EffectsTest, BlackStaysBlackUnderEveryPass) {
  // Lambdas without captures convert to plain function pointers; buffer is global, so nothing
  // needs capturing.
  void (*const passes[])() = {[] { bluefilter_darken(buffer); }, [] { redfilter_darken(buffer); },
                              slide_screen_blue, slide_screen_red};
  for (auto pass : passes) {
    clear_bitmap(buffer);
    pass();
    for (std::uint32_t word : read_words(buffer)) ASSERT_EQ(word, 0u);
  }
}

// Rows 0 to 2 take half the old white bottom row, 255 / 2 = 127; each later row takes half the
// rewritten row two above, so rows 3 and 4 get 63 and row 5 gets 31.
TEST_F(EffectsTest, RedSlideFeedsTheBottomRowIntoTheTop) {
  clear_bitmap(buffer);
  hline(buffer, 0, 479, 639, 0xFFFFFF);
  slide_screen_red();
  for (int x : {0, 320, 639}) {
    for (int y = 0; y < 3; ++y) EXPECT_EQ(pixel(buffer, x, y), 127u << 16) << x << "," << y;
    EXPECT_EQ(pixel(buffer, x, 3), 63u << 16);
    EXPECT_EQ(pixel(buffer, x, 4), 63u << 16);  // row 2, already 127, fed row 4
    EXPECT_EQ(pixel(buffer, x, 5), 31u << 16);
  }
}

TEST_F(EffectsTest, DarkenFiltersMatchTheDoubleFormForEveryColour) {
  // Every 24-bit colour, a row of the buffer at a time.
  BITMAP *strip = create_bitmap(1 << 12, 1 << 12);
  // With 4096 columns, pixel (x, y) holds colour y * 4096 + x, so each of the 2^24 colours appears
  // exactly once.
  for (int y = 0; y < strip->h; ++y)
    for (int x = 0; x < strip->w; ++x)
      reinterpret_cast<std::uint32_t *>(strip->line[y])[x] = (y << 12) | x;
  BITMAP *red = create_bitmap(strip->w, strip->h);
  // The red copy is taken before the blue pass overwrites strip.
  blit(strip, red, 0, 0, 0, 0, strip->w, strip->h);
  bluefilter_darken(strip);
  redfilter_darken(red);
  for (int y = 0; y < strip->h; ++y)
    for (int x = 0; x < strip->w; ++x) {
      const std::uint32_t original = (y << 12) | x;
      ASSERT_EQ(pixel(strip, x, y), reference_blue(original)) << std::hex << original;
      ASSERT_EQ(pixel(red, x, y), reference_red(original)) << std::hex << original;
    }
  destroy_bitmap(strip);
  destroy_bitmap(red);
}

TEST_F(EffectsTest, SlidesMatchTheDoubleFormOnRandomBuffers) {
  for (unsigned seed : {1u, 2u, 3u}) {
    for (std::uint32_t mask : {0xFCu, 0xFF0000u}) {
      // The buffer is refilled for each mask because each slide overwrites it.
      fill_random(buffer, seed);
      Words expected = read_words(buffer);
      reference_slide(expected, buffer->w, buffer->h, mask);
      if (mask == 0xFC)
        slide_screen_blue();
      else
        slide_screen_red();
      ASSERT_EQ(read_words(buffer), expected) << "seed " << seed << " mask " << std::hex << mask;
    }
  }
}

TEST_F(EffectsTest, SlidesKeepOnlyTheirChannelEvenWithATopByte) {
  // Pictures never set the top byte, but a carry out of the sum must not
  // leak into the kept channel if one ever does.
  fill(buffer, 0xFFFFFFFF);
  Words expected = read_words(buffer);
  reference_slide(expected, buffer->w, buffer->h, 0xFF0000);
  slide_screen_red();
  EXPECT_EQ(read_words(buffer), expected);
}

TEST_F(EffectsTest, RepeatedFilteringReachesBlack) {
  fill(buffer, 0xFFFFFF);
  int frames = 0;
  // Truncating c x 0.9 always lowers any c of 1 or more, so black is reached; the cap of 100 ends
  // the loop if it ever stalls.
  while (pixel(buffer, 0, 0) != 0 && frames < 100) {
    bluefilter_darken(buffer);
    ++frames;
  }
  EXPECT_EQ(pixel(buffer, 0, 0), 0u);
  EXPECT_LT(frames, 100);
}

}  // namespace

#include "presentation/effects.h"

#include "game/state.h"

#include <cstdint>

namespace {

constexpr std::uint32_t blue_mask = 0xFC;  // blue without its two lowest bits
constexpr std::uint32_t red_mask = 0xFF0000;

inline std::uint32_t *row(BITMAP *bmp, int y) { return reinterpret_cast<std::uint32_t *>(bmp->line[y]); }

// trunc(c * 0.9) for c in 0 ... 255, exactly, without a double multiply.
inline std::uint32_t darken(std::uint32_t c) { return (c * 922u) >> 10; }

// One slide pass in place: each row averages with the row two above it,
// already rewritten in this pass; the top three rows read the bottom row,
// not yet rewritten. The 32-bit sum may wrap, but only bits the masks drop
// are lost.
void slide(BITMAP *bmp, std::uint32_t mask) {
  const int w = bmp->w;
  const int h = bmp->h;
  for (int y = 0; y < h; ++y) {
    const std::uint32_t *src = row(bmp, y > 2 ? y - 2 : h - 1);
    std::uint32_t *dst = row(bmp, y);
    for (int x = 0; x < w; ++x) dst[x] = ((src[x] + dst[x]) >> 1) & mask;
  }
}

}  // namespace

void bluefilter_darken(BITMAP *bmp) {
  const int w = bmp->w;
  for (int y = 0; y < bmp->h; ++y) {
    std::uint32_t *px = row(bmp, y);
    for (int x = 0; x < w; ++x) px[x] = darken(px[x] & blue_mask);
  }
}

void redfilter_darken(BITMAP *bmp) {
  const int w = bmp->w;
  for (int y = 0; y < bmp->h; ++y) {
    std::uint32_t *px = row(bmp, y);
    for (int x = 0; x < w; ++x) px[x] = darken((px[x] & red_mask) >> 16) << 16;
  }
}

void slide_screen_blue() { slide(buffer, blue_mask); }

void slide_screen_red() { slide(buffer, red_mask); }

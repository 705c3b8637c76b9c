#include "effects/effects.h"

#include "pictures/canvas.h"

#if defined(POLARITY_SSE2)
#include <emmintrin.h>
#endif

namespace {

constexpr std::uint32_t blue_mask = 0xFC;  // blue without its two lowest bits
constexpr std::uint32_t red_mask = 0xFF0000;

inline std::uint32_t *row(BITMAP *bmp, int y) {
  return reinterpret_cast<std::uint32_t *>(bmp->line[y]);
}

// The bottom row feeds the top three, which see it before it is rewritten;
// every other row reads the row two above, already rewritten in this pass.
inline int slide_source_row(int y, int h) { return y > 2 ? y - 2 : h - 1; }

// One pixel of each pass. The slide's 32-bit sum may wrap, but only into
// bit 31 after the halving, which both masks drop.
inline std::uint32_t blue_darkened(std::uint32_t px) { return darkened_channel(px & blue_mask); }
inline std::uint32_t red_darkened(std::uint32_t px) {
  return darkened_channel((px & red_mask) >> 16) << 16;
}
inline std::uint32_t slid(std::uint32_t src, std::uint32_t px, std::uint32_t mask) {
  return ((src + px) >> 1) & mask;
}

void darken_scalar(BITMAP *bmp, std::uint32_t (*pixel_darkened)(std::uint32_t)) {
  const int w = bmp->w;
  for (int y = 0; y < bmp->h; ++y) {
    std::uint32_t *px = row(bmp, y);
    for (int x = 0; x < w; ++x) px[x] = pixel_darkened(px[x]);
  }
}

void slide_scalar(BITMAP *bmp, std::uint32_t mask) {
  const int w = bmp->w;
  const int h = bmp->h;
  for (int y = 0; y < h; ++y) {
    const std::uint32_t *src = row(bmp, slide_source_row(y, h));
    std::uint32_t *dst = row(bmp, y);
    for (int x = 0; x < w; ++x) dst[x] = slid(src[x], dst[x], mask);
  }
}

#if defined(POLARITY_SSE2)

inline __m128i load(const std::uint32_t *p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
}
inline void store(std::uint32_t *p, __m128i v) {
  _mm_storeu_si128(reinterpret_cast<__m128i *>(p), v);
}

// Four pixels a vector. A masked channel sits in the low byte of one 16-bit
// half of its word, the other half being zero, so one unsigned high multiply
// by 922 x 64 gives (c x 922) >> 10 in place and leaves the other half zero:
// the same for blue (low half) and red (high half).
void darken_sse2(BITMAP *bmp, std::uint32_t mask, std::uint32_t (*pixel_darkened)(std::uint32_t)) {
  const __m128i keep = _mm_set1_epi32(static_cast<int>(mask));
  const __m128i darken_factor = _mm_set1_epi16(static_cast<short>(922 * 64));
  const int w = bmp->w;
  for (int y = 0; y < bmp->h; ++y) {
    std::uint32_t *px = row(bmp, y);
    int x = 0;
    for (; x + 8 <= w; x += 8) {
      const __m128i a = _mm_and_si128(load(px + x), keep);
      const __m128i b = _mm_and_si128(load(px + x + 4), keep);
      store(px + x, _mm_mulhi_epu16(a, darken_factor));
      store(px + x + 4, _mm_mulhi_epu16(b, darken_factor));
    }
    for (; x < w; ++x) px[x] = pixel_darkened(px[x]);
  }
}

// Four pixels from src and dst into dst: the sum of two words halved and
// masked, with 32-bit wrap-around as in the scalar form. dst is 16-byte
// aligned so that its load folds into the addition.
inline void slide_vector(const std::uint32_t *src, std::uint32_t *dst, __m128i keep) {
  const __m128i sum = _mm_add_epi32(load(src), _mm_load_si128(reinterpret_cast<__m128i *>(dst)));
  _mm_store_si128(reinterpret_cast<__m128i *>(dst), _mm_and_si128(_mm_srli_epi32(sum, 1), keep));
}

// Single pixels up to dst's first 16-byte boundary, then a cache line of
// sixteen pixels a step, then single pixels again. Two vectors a step fall
// behind memory speed here; four keep up.
void slide_sse2(BITMAP *bmp, std::uint32_t mask) {
  const __m128i keep = _mm_set1_epi32(static_cast<int>(mask));
  const int w = bmp->w;
  const int h = bmp->h;
  for (int y = 0; y < h; ++y) {
    const std::uint32_t *src = row(bmp, slide_source_row(y, h));
    std::uint32_t *dst = row(bmp, y);
    int x = 0;
    for (; x < w && reinterpret_cast<std::uintptr_t>(dst + x) % 16 != 0; ++x)
      dst[x] = slid(src[x], dst[x], mask);
    for (; x + 16 <= w; x += 16) {
      slide_vector(src + x, dst + x, keep);
      slide_vector(src + x + 4, dst + x + 4, keep);
      slide_vector(src + x + 8, dst + x + 8, keep);
      slide_vector(src + x + 12, dst + x + 12, keep);
    }
    for (; x < w; ++x) dst[x] = slid(src[x], dst[x], mask);
  }
}

#endif

}  // namespace

void bluefilter_darken_scalar(BITMAP *bmp) { darken_scalar(bmp, blue_darkened); }
void redfilter_darken_scalar(BITMAP *bmp) { darken_scalar(bmp, red_darkened); }
void slide_screen_blue_scalar() { slide_scalar(buffer, blue_mask); }
void slide_screen_red_scalar() { slide_scalar(buffer, red_mask); }

#if defined(POLARITY_SSE2)

const bool effects_vectorized = true;

void bluefilter_darken(BITMAP *bmp) { darken_sse2(bmp, blue_mask, blue_darkened); }
void redfilter_darken(BITMAP *bmp) { darken_sse2(bmp, red_mask, red_darkened); }
void slide_screen_blue() { slide_sse2(buffer, blue_mask); }
void slide_screen_red() { slide_sse2(buffer, red_mask); }

#else

const bool effects_vectorized = false;

void bluefilter_darken(BITMAP *bmp) { bluefilter_darken_scalar(bmp); }
void redfilter_darken(BITMAP *bmp) { redfilter_darken_scalar(bmp); }
void slide_screen_blue() { slide_screen_blue_scalar(); }
void slide_screen_red() { slide_screen_red_scalar(); }

#endif

#include "display/scaling.h"

#include "presentation/effects.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#ifdef POLARITY_SSE2
#include <emmintrin.h>
#endif

namespace {

using Pixel = std::uint32_t;

// One row of the picture, each pixel written scale times: the plain form,
// for any factor and for processors without SSE2.
void widen_row_plain(const Pixel *from, Pixel *to, int width, int scale) {
  for (int x = 0; x < width; ++x) {
    const Pixel p = from[x];
    for (int i = 0; i < scale; ++i) *to++ = p;
  }
}

#ifdef POLARITY_SSE2
// Stores 16 bytes: bypassing the cache where the row is aligned, since a
// scaled frame (up to 20 MB at 4K) is far larger than any cache and is
// read next by the X server, not by us.
template <bool aligned>
inline void put(Pixel *to, __m128i v) {
  if constexpr (aligned)
    _mm_stream_si128(reinterpret_cast<__m128i *>(to), v);
  else
    _mm_storeu_si128(reinterpret_cast<__m128i *>(to), v);
}

// Four picture pixels a step; width is a multiple of 4.
template <bool aligned>
void widen_row_2(const Pixel *from, Pixel *to, int width) {
  for (int x = 0; x < width; x += 4, to += 8) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(from + x));
    put<aligned>(to, _mm_unpacklo_epi32(v, v));
    put<aligned>(to + 4, _mm_unpackhi_epi32(v, v));
  }
}

template <bool aligned>
void widen_row_4(const Pixel *from, Pixel *to, int width) {
  for (int x = 0; x < width; x += 4, to += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(from + x));
    put<aligned>(to, _mm_shuffle_epi32(v, 0x00));
    put<aligned>(to + 4, _mm_shuffle_epi32(v, 0x55));
    put<aligned>(to + 8, _mm_shuffle_epi32(v, 0xaa));
    put<aligned>(to + 12, _mm_shuffle_epi32(v, 0xff));
  }
}

template <bool aligned>
void widen_row_vector(const Pixel *from, Pixel *to, int width, int scale) {
  if (scale == 2)
    widen_row_2<aligned>(from, to, width);
  else
    widen_row_4<aligned>(from, to, width);
}
#endif

// Each picture row becomes scale screen rows, every one written from the
// picture row (which stays in the first-level cache), never read back from
// the screen.
void widen_row(const Pixel *from, Pixel *to, int width, int scale) {
  if (scale == 1) {
    std::memcpy(to, from, width * sizeof(Pixel));
    return;
  }
#ifdef POLARITY_SSE2
  if ((scale == 2 || scale == 4) && width % 4 == 0) {
    if (reinterpret_cast<std::uintptr_t>(to) % sizeof(__m128i) == 0)
      widen_row_vector<true>(from, to, width, scale);
    else
      widen_row_vector<false>(from, to, width, scale);
    return;
  }
#endif
  widen_row_plain(from, to, width, scale);
}

}  // namespace

int largest_fitting_scale(int picture_w, int picture_h, int area_w, int area_h) {
  return std::max(1, std::min(area_w / picture_w, area_h / picture_h));
}

int window_scale(int picture_w, int picture_h, int monitor_w, int monitor_h) {
  return largest_fitting_scale(picture_w, picture_h, monitor_w,
                               static_cast<int>(monitor_h * window_height_share));
}

int fitted_scale(int wanted, int largest) {
  return wanted > 0 && wanted <= largest ? wanted : largest;
}

Placement centre_picture(int picture_w, int picture_h, int scale, int screen_w, int screen_h) {
  return {scale, (screen_w - picture_w * scale) / 2, (screen_h - picture_h * scale) / 2};
}

void scale_picture(BITMAP *picture, BITMAP *dst, int scale, int left, int top) {
  for (int y = 0; y < picture->h; ++y) {
    const Pixel *from = reinterpret_cast<const Pixel *>(picture->line[y]);
    for (int i = 0; i < scale; ++i)
      widen_row(from, reinterpret_cast<Pixel *>(dst->line[top + y * scale + i]) + left, picture->w,
                scale);
  }
#ifdef POLARITY_SSE2
  _mm_sfence();  // the streamed stores are done before anyone reads the screen
#endif
}

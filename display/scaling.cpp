#include "display/scaling.h"

#include "effects/effects.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#ifdef POLARITY_SSE2
#include <emmintrin.h>
#include <tmmintrin.h>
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
// Pixels in one 16-byte vector.
constexpr int vector_pixels = 4;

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

// The row widened at 2, 3 or 4, four picture pixels a step; the last
// width % 4 pixels the plain way.
template <bool aligned>
void widen_row_vector(const Pixel *from, Pixel *to, int width, int scale) {
  const int whole = width - width % vector_pixels;
  for (int x = 0; x < whole; x += vector_pixels) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(from + x));
    if (scale == 2) {
      put<aligned>(to, _mm_unpacklo_epi32(v, v));
      put<aligned>(to + 4, _mm_unpackhi_epi32(v, v));
      to += 8;
    } else if (scale == 3) {
      put<aligned>(to, _mm_shuffle_epi32(v, _MM_SHUFFLE(1, 0, 0, 0)));
      put<aligned>(to + 4, _mm_shuffle_epi32(v, _MM_SHUFFLE(2, 2, 1, 1)));
      put<aligned>(to + 8, _mm_shuffle_epi32(v, _MM_SHUFFLE(3, 3, 3, 2)));
      to += 12;
    } else {
      put<aligned>(to, _mm_shuffle_epi32(v, 0x00));
      put<aligned>(to + 4, _mm_shuffle_epi32(v, 0x55));
      put<aligned>(to + 8, _mm_shuffle_epi32(v, 0xaa));
      put<aligned>(to + 12, _mm_shuffle_epi32(v, 0xff));
      to += 16;
    }
  }
  widen_row_plain(from + whole, to, width - whole, scale);
}

// The factors widened straight onto the screen, each screen row from the
// picture row (which stays in the first-level cache).
bool widens_straight(int scale) { return scale >= 2 && scale <= 4; }

void widen_row_straight(const Pixel *from, Pixel *to, int width, int scale) {
  if (reinterpret_cast<std::uintptr_t>(to) % sizeof(__m128i) == 0)
    widen_row_vector<true>(from, to, width, scale);
  else
    widen_row_vector<false>(from, to, width, scale);
}

// Copies a widened row to the screen, bypassing the cache from the first
// 16-byte boundary on: a scaled frame (up to 20 MB at 4K) is far larger
// than any cache and is read next by the X server, not by us.
void put_row(const Pixel *from, Pixel *to, int count) {
  int head =
      static_cast<int>((sizeof(__m128i) - reinterpret_cast<std::uintptr_t>(to) % sizeof(__m128i)) %
                       sizeof(__m128i) / sizeof(Pixel));
  head = std::min(head, count);
  for (int i = 0; i < head; ++i) *to++ = *from++;
  count -= head;
  const int whole = count - count % vector_pixels;
  for (int x = 0; x < whole; x += vector_pixels)
    _mm_stream_si128(reinterpret_cast<__m128i *>(to + x),
                     _mm_loadu_si128(reinterpret_cast<const __m128i *>(from + x)));
  for (int x = whole; x < count; ++x) to[x] = from[x];
}
#else
bool widens_straight(int) { return false; }

void widen_row_straight(const Pixel *from, Pixel *to, int width, int scale) {
  widen_row_plain(from, to, width, scale);
}

void put_row(const Pixel *from, Pixel *to, int count) {
  std::memcpy(to, from, count * sizeof(Pixel));
}
#endif

// Where a screen pixel of a filled axis takes its colour from: picture
// pixel from, and from + 1 in the share share / 256 (0: from alone).
struct Cover {
  int from;
  unsigned share;
};

// Each screen pixel i of `size` covers [i * count, (i + 1) * count) in
// units where picture pixel j covers [j * size, (j + 1) * size): at most
// two picture pixels, since size >= count.
void covers_of(int count, int size, std::vector<Cover> *out) {
  out->resize(size);
  for (int i = 0; i < size; ++i) {
    const long long start = static_cast<long long>(i) * count, end = start + count;
    const int from = static_cast<int>(start / size);
    const long long edge = static_cast<long long>(from + 1) * size;
    (*out)[i] = {from, edge < end ? static_cast<unsigned>((end - edge) * 256 / count) : 0u};
  }
}

// p and q mixed, q in the share w / 256 (0 ... 256).
inline Pixel mix(Pixel p, Pixel q, unsigned w) {
  const unsigned v = 256 - w;
  const Pixel rb = (((p & 0xFF00FFu) * v + (q & 0xFF00FFu) * w) >> 8) & 0xFF00FFu;
  const Pixel g = (((p & 0x00FF00u) * v + (q & 0x00FF00u) * w) >> 8) & 0x00FF00u;
  return rb | g;
}

// The colour bytes of a pixel: mixes leave the top byte 0, as makecol does.
constexpr Pixel colour_bytes = 0xFFFFFFu;

#ifdef POLARITY_SSE2
// Four pixels of a and b mixed, b's share per pixel in 16-bit lanes (each
// pixel's four lanes alike, 0 ... 256): lo for the first two pixels, hi
// for the last two.
inline __m128i mix4(__m128i a, __m128i b, __m128i w_lo, __m128i w_hi) {
  // a * (256 - w) + b * w, shifted down 8, is a + ((b - a) * w >> 8) with
  // the shift rounding down: one high multiply of (b - a) * 128 by 2 * w
  // (both inside 16 signed bits) gives the bracket.
  const __m128i zero = _mm_setzero_si128();
  const __m128i a_lo = _mm_unpacklo_epi8(a, zero), a_hi = _mm_unpackhi_epi8(a, zero);
  const __m128i d_lo = _mm_slli_epi16(_mm_sub_epi16(_mm_unpacklo_epi8(b, zero), a_lo), 7);
  const __m128i d_hi = _mm_slli_epi16(_mm_sub_epi16(_mm_unpackhi_epi8(b, zero), a_hi), 7);
  const __m128i lo = _mm_add_epi16(a_lo, _mm_mulhi_epi16(d_lo, _mm_add_epi16(w_lo, w_lo)));
  const __m128i hi = _mm_add_epi16(a_hi, _mm_mulhi_epi16(d_hi, _mm_add_epi16(w_hi, w_hi)));
  return _mm_and_si128(_mm_packus_epi16(lo, hi), _mm_set1_epi32(static_cast<int>(colour_bytes)));
}
#endif

// Each screen pixel's share of its next picture pixel, in the lanes mix4
// takes (four 16-bit lanes a pixel), and the next pixel's index (kept
// inside the row at its end, where the share is 0).
std::vector<std::int16_t> across_shares;
std::vector<int> across_next;

void prepare_across(const std::vector<Cover> &across, int picture_w) {
  across_shares.assign(across.size() * 4, 0);
  across_next.resize(across.size());
  for (std::size_t x = 0; x < across.size(); ++x) {
    for (int lane = 0; lane < 4; ++lane)
      across_shares[x * 4 + lane] = static_cast<std::int16_t>(across[x].share);
    across_next[x] = std::min(across[x].from + 1, picture_w - 1);
  }
}

#ifdef POLARITY_SSE2
// With SSSE3 a block of four screen pixels takes its picture pixels from
// two 16-byte loads and one byte shuffle: the four starts lie within four
// neighbouring picture pixels (the screen is at least as wide), and each
// next pixel is the one after its start, so the same shuffle applied one
// pixel further on gathers them. Blocks whose loads would pass the row's
// end are left to the gathering form.
struct Block {
  int base;                // the first start's picture pixel
  std::uint8_t order[16];  // byte shuffle from base's four pixels
};
std::vector<Block> across_blocks;
bool shuffles = false;

void prepare_blocks(const std::vector<Cover> &across, int picture_w) {
  across_blocks.clear();
  for (std::size_t x = 0; x + vector_pixels <= across.size(); x += vector_pixels) {
    const int base = across[x].from;
    if (base + 1 + vector_pixels > picture_w) break;
    Block b{base, {}};
    for (int i = 0; i < vector_pixels; ++i)
      for (int byte = 0; byte < 4; ++byte)
        b.order[i * 4 + byte] = static_cast<std::uint8_t>((across[x + i].from - base) * 4 + byte);
    across_blocks.push_back(b);
  }
}

__attribute__((target("ssse3"))) int fill_blocks(const Pixel *from, Pixel *to) {
  const int blocks = static_cast<int>(across_blocks.size());
  for (int k = 0; k < blocks; ++k) {
    const Block &b = across_blocks[k];
    const __m128i order = _mm_loadu_si128(reinterpret_cast<const __m128i *>(b.order));
    const __m128i a =
        _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(from + b.base)), order);
    const __m128i n = _mm_shuffle_epi8(
        _mm_loadu_si128(reinterpret_cast<const __m128i *>(from + b.base + 1)), order);
    const __m128i *shares =
        reinterpret_cast<const __m128i *>(&across_shares[k * vector_pixels * 4]);
    _mm_storeu_si128(reinterpret_cast<__m128i *>(to + k * vector_pixels),
                     mix4(a, n, _mm_loadu_si128(shares), _mm_loadu_si128(shares + 1)));
  }
  return blocks * vector_pixels;
}
#endif

void fill_row(const Pixel *from, Pixel *to, const std::vector<Cover> &across) {
  const int width = static_cast<int>(across.size());
  int x = 0;
#ifdef POLARITY_SSE2
  // A share of 0 mixes in nothing, so a next pixel other than
  // across_next's (past the row's end it is clamped) changes nothing.
  if (shuffles) x = fill_blocks(from, to);
  for (; x + vector_pixels <= width; x += vector_pixels) {
    const Cover *c = &across[x];
    const int *next = &across_next[x];
    const __m128i a =
        _mm_set_epi32(static_cast<int>(from[c[3].from]), static_cast<int>(from[c[2].from]),
                      static_cast<int>(from[c[1].from]), static_cast<int>(from[c[0].from]));
    const __m128i b =
        _mm_set_epi32(static_cast<int>(from[next[3]]), static_cast<int>(from[next[2]]),
                      static_cast<int>(from[next[1]]), static_cast<int>(from[next[0]]));
    const __m128i *shares = reinterpret_cast<const __m128i *>(&across_shares[x * 4]);
    _mm_storeu_si128(reinterpret_cast<__m128i *>(to + x),
                     mix4(a, b, _mm_loadu_si128(shares), _mm_loadu_si128(shares + 1)));
  }
#endif
  for (; x < width; ++x) {
    const Cover c = across[x];
    to[x] = mix(from[c.from], from[across_next[x]], c.share) & colour_bytes;
  }
}

// Two widened rows mixed, the lower in share w, into a screen row.
void mix_rows(const Pixel *upper, const Pixel *lower, Pixel *to, int width, unsigned w) {
  int x = 0;
#ifdef POLARITY_SSE2
  const __m128i shares = _mm_set1_epi16(static_cast<short>(w));
  for (; x + vector_pixels <= width; x += vector_pixels)
    _mm_storeu_si128(
        reinterpret_cast<__m128i *>(to + x),
        mix4(_mm_loadu_si128(reinterpret_cast<const __m128i *>(upper + x)),
             _mm_loadu_si128(reinterpret_cast<const __m128i *>(lower + x)), shares, shares));
#endif
  for (; x < width; ++x) to[x] = mix(upper[x], lower[x], w) & colour_bytes;
}

// Main thread only: the covers of the last size filled, and two picture
// rows widened to it.
std::vector<Cover> covers_across, covers_down;
int covers_for_w = 0, covers_for_h = 0, covers_from_w = 0, covers_from_h = 0;
std::vector<Pixel> widened[2];
int widened_row[2] = {-1, -1};

const Pixel *widened_picture_row(BITMAP *picture, int y) {
  for (int i = 0; i < 2; ++i)
    if (widened_row[i] == y) return widened[i].data();
  // The older of the two goes: rows are asked for top to bottom.
  const int slot = widened_row[0] < widened_row[1] ? 0 : 1;
  widened[slot].resize(covers_across.size());
  fill_row(reinterpret_cast<const Pixel *>(picture->line[y]), widened[slot].data(), covers_across);
  widened_row[slot] = y;
  return widened[slot].data();
}

// One picture row widened, kept for the scale screen rows it makes: each
// picture pixel is widened once, whatever the factor, and the screen is
// only written, never read back. Main thread only; grows to the widest row
// shown and stays.
std::vector<Pixel> scratch_row;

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
  return {scale,
          (screen_w - picture_w * scale) / 2,
          (screen_h - picture_h * scale) / 2,
          false,
          picture_w * scale,
          picture_h * scale};
}

Placement fill_placement(int picture_w, int picture_h, int screen_w, int screen_h) {
  const int scale = largest_fitting_scale(picture_w, picture_h, screen_w, screen_h);
  int width = screen_h * picture_w / picture_h, height = screen_h;
  if (width > screen_w) {
    width = screen_w;
    height = screen_w * picture_h / picture_w;
  }
  width = std::max(width, picture_w * scale);
  height = std::max(height, picture_h * scale);
  return {scale, (screen_w - width) / 2, (screen_h - height) / 2, true, width, height};
}

void scale_picture(BITMAP *picture, BITMAP *dst, int scale, int left, int top) {
  const int width = picture->w * scale;
  const bool straight = widens_straight(scale);
  if (!straight && scratch_row.size() < static_cast<std::size_t>(width)) scratch_row.resize(width);
  for (int y = 0; y < picture->h; ++y) {
    const Pixel *from = reinterpret_cast<const Pixel *>(picture->line[y]);
    auto row_to = [&](int i) {
      return reinterpret_cast<Pixel *>(dst->line[top + y * scale + i]) + left;
    };
    if (straight) {
      for (int i = 0; i < scale; ++i) widen_row_straight(from, row_to(i), picture->w, scale);
      continue;
    }
    // Any other factor: the row widened once, then copied scale times.
    const Pixel *row = from;
    if (scale > 1) {
      widen_row_plain(from, scratch_row.data(), picture->w, scale);
      row = scratch_row.data();
    }
    for (int i = 0; i < scale; ++i) put_row(row, row_to(i), width);
  }
#ifdef POLARITY_SSE2
  _mm_sfence();  // the streamed stores are done before anyone reads the screen
#endif
}

void fill_picture(BITMAP *picture, BITMAP *dst, int left, int top, int width, int height) {
  if (covers_for_w != width || covers_from_w != picture->w) {
    covers_of(picture->w, width, &covers_across);
    prepare_across(covers_across, picture->w);
#ifdef POLARITY_SSE2
    shuffles = __builtin_cpu_supports("ssse3");
    if (shuffles) prepare_blocks(covers_across, picture->w);
#endif
    covers_for_w = width;
    covers_from_w = picture->w;
  }
  if (covers_for_h != height || covers_from_h != picture->h) {
    covers_of(picture->h, height, &covers_down);
    covers_for_h = height;
    covers_from_h = picture->h;
  }
  widened_row[0] = widened_row[1] = -1;
  for (int y = 0; y < height; ++y) {
    const Cover c = covers_down[y];
    Pixel *to = reinterpret_cast<Pixel *>(dst->line[top + y]) + left;
    const Pixel *upper = widened_picture_row(picture, c.from);
    if (c.share == 0) {
      put_row(upper, to, width);
      continue;
    }
    const Pixel *lower = widened_picture_row(picture, c.from + 1);
    mix_rows(upper, lower, to, width, c.share);
  }
#ifdef POLARITY_SSE2
  _mm_sfence();
#endif
}

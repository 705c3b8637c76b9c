#include "display/scaling.h"

#include "effects/effects.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#ifdef POLARITY_SSE2
#include <immintrin.h>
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

// The screen pixels from x on of a widened row, one at a time.
void fill_row_plain(const Pixel *from, Pixel *to, const std::vector<Cover> &across, int x) {
  for (; x < static_cast<int>(across.size()); ++x) {
    const Cover c = across[x];
    to[x] = mix(from[c.from], from[across_next[x]], c.share) & colour_bytes;
  }
}

void fill_row(const Pixel *from, Pixel *to, const std::vector<Cover> &across, bool vectors) {
  int x = 0;
#ifdef POLARITY_SSE2
  const int width = static_cast<int>(across.size());
  if (!vectors) return fill_row_plain(from, to, across, 0);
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
#else
  (void)vectors;
#endif
  fill_row_plain(from, to, across, x);
}

// Two widened rows mixed, the lower in share w, into a screen row.
void mix_rows(const Pixel *upper, const Pixel *lower, Pixel *to, int width, unsigned w,
              bool vectors) {
  int x = 0;
#ifdef POLARITY_SSE2
  const __m128i shares = _mm_set1_epi16(static_cast<short>(w));
  for (; vectors && x + vector_pixels <= width; x += vector_pixels)
    _mm_storeu_si128(
        reinterpret_cast<__m128i *>(to + x),
        mix4(_mm_loadu_si128(reinterpret_cast<const __m128i *>(upper + x)),
             _mm_loadu_si128(reinterpret_cast<const __m128i *>(lower + x)), shares, shares));
#else
  (void)vectors;
#endif
  for (; x < width; ++x) to[x] = mix(upper[x], lower[x], w) & colour_bytes;
}

#ifdef POLARITY_SSE2
// The AVX2 form, eight screen pixels a step. Its widened rows hold each
// colour byte less 128 (the byte's top bit flipped) and a top byte of 0,
// since the byte-pair multiply-add mixes unsigned shares with signed
// bytes: (p - 128) * (256 - w) + (q - 128) * w fits in 16 signed bits, and
// shifted down 8 it is the plain mix less 128, exactly.
constexpr Pixel flipped_bytes = 0x808080u;

// Eight screen pixels of a widened row, from one 32-byte load at base
// (eight picture pixels, within the row): their picture pixels and the
// next ones as that load's pixel indices, and the shares as byte pairs
// (256 - w, w) per colour byte (the top byte's pair 0, 0), in the order of
// the two unpacks: pixels 0, 1, 4, 5, then 2, 3, 6, 7. A share of 0 takes
// its pixel twice, in the pair 128, 128. base -1: the eight take more than
// eight picture pixels (or the row is narrower), and go one at a time.
struct alignas(32) Block8 {
  std::int32_t pixel[8], next[8];
  std::uint8_t shares[2][32];
  int base;
};
std::vector<Block8> blocks8;

void prepare_blocks8(const std::vector<Cover> &across, int picture_w) {
  blocks8.clear();
  for (std::size_t x = 0; x + 8 <= across.size(); x += 8) {
    Block8 b{};
    const int last = std::min(across[x + 7].from + 1, picture_w - 1);
    b.base = std::min(across[x].from, picture_w - 8);
    if (b.base < 0 || last >= b.base + 8) b.base = -1;
    for (int i = 0; i < 8 && b.base >= 0; ++i) {
      const Cover c = across[x + i];
      b.pixel[i] = c.from - b.base;
      b.next[i] = c.share ? c.from + 1 - b.base : b.pixel[i];
      const int half = (i >> 1 & 1), at = (i >> 2) * 16 + (i & 1) * 8;
      for (int byte = 0; byte < 3; ++byte) {
        b.shares[half][at + byte * 2] = static_cast<std::uint8_t>(c.share ? 256 - c.share : 128);
        b.shares[half][at + byte * 2 + 1] = static_cast<std::uint8_t>(c.share ? c.share : 128);
      }
    }
    blocks8.push_back(b);
  }
}

// A widened pixel (as the vector forms keep them) done one at a time.
inline Pixel widened_plain(const Pixel *from, const std::vector<Cover> &across, int x) {
  return (mix(from[across[x].from], from[across_next[x]], across[x].share) & colour_bytes) ^
         flipped_bytes;
}

// The screen pixels from x on of the rows widen_and_put makes, one at a
// time: copy_to the widened row, mix_to the row above mixed with it.
void put_plain(const Pixel *row, const Pixel *above, Pixel *copy_to, Pixel *mix_to, unsigned w,
               int x, int width) {
  for (; x < width; ++x) {
    if (copy_to) copy_to[x] = row[x] ^ flipped_bytes;
    if (mix_to) mix_to[x] = mix(above[x] ^ flipped_bytes, row[x] ^ flipped_bytes, w) & colour_bytes;
  }
}

#define POLARITY_AVX2 __attribute__((target("avx2")))

// Widened rows u and l mixed, l in the byte pairs shares, back to screen
// pixels.
POLARITY_AVX2 inline __m256i mix8(__m256i u, __m256i l, __m256i shares) {
  const __m256i lo = _mm256_srai_epi16(_mm256_maddubs_epi16(shares, _mm256_unpacklo_epi8(u, l)), 8);
  const __m256i hi = _mm256_srai_epi16(_mm256_maddubs_epi16(shares, _mm256_unpackhi_epi8(u, l)), 8);
  return _mm256_xor_si256(_mm256_packs_epi16(lo, hi),
                          _mm256_set1_epi32(static_cast<int>(flipped_bytes)));
}

// One picture row widened into row, and while each step's pixels are at
// hand, the screen rows they make at once: copy_to (if copy) the widened
// row itself, mix_to (if mixed) the widened row above mixed with it, its
// share w. Each pixel of the picture row is read once, each widened pixel
// written once and read back only for the mixed row below.
template <bool copy, bool mixed>
POLARITY_AVX2 void widen_and_put_avx2(const Pixel *from, Pixel *row, const Pixel *above,
                                      Pixel *copy_to, Pixel *mix_to, unsigned w,
                                      const std::vector<Cover> &across) {
  const __m256i flip = _mm256_set1_epi8(static_cast<char>(0x80));
  const __m256i flip_colours = _mm256_set1_epi32(static_cast<int>(flipped_bytes));
  const __m256i down = _mm256_set1_epi16(static_cast<short>(w << 8 | (256 - w)));
  const int blocks = static_cast<int>(blocks8.size());
  for (int k = 0; k < blocks; ++k) {
    const Block8 &b = blocks8[k];
    __m256i v;
    if (b.base < 0) {
      for (int x = k * 8; x < k * 8 + 8; ++x) row[x] = widened_plain(from, across, x);
      v = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(row + k * 8));
    } else {
      const __m256i in = _mm256_xor_si256(
          _mm256_loadu_si256(reinterpret_cast<const __m256i *>(from + b.base)), flip);
      const __m256i p = _mm256_permutevar8x32_epi32(
          in, _mm256_load_si256(reinterpret_cast<const __m256i *>(b.pixel)));
      const __m256i q = _mm256_permutevar8x32_epi32(
          in, _mm256_load_si256(reinterpret_cast<const __m256i *>(b.next)));
      const __m256i lo =
          _mm256_maddubs_epi16(_mm256_load_si256(reinterpret_cast<const __m256i *>(b.shares[0])),
                               _mm256_unpacklo_epi8(p, q));
      const __m256i hi =
          _mm256_maddubs_epi16(_mm256_load_si256(reinterpret_cast<const __m256i *>(b.shares[1])),
                               _mm256_unpackhi_epi8(p, q));
      v = _mm256_packs_epi16(_mm256_srai_epi16(lo, 8), _mm256_srai_epi16(hi, 8));
      _mm256_storeu_si256(reinterpret_cast<__m256i *>(row + k * 8), v);
    }
    if constexpr (copy)
      _mm256_storeu_si256(reinterpret_cast<__m256i *>(copy_to + k * 8),
                          _mm256_xor_si256(v, flip_colours));
    if constexpr (mixed)
      _mm256_storeu_si256(
          reinterpret_cast<__m256i *>(mix_to + k * 8),
          mix8(_mm256_loadu_si256(reinterpret_cast<const __m256i *>(above + k * 8)), v, down));
  }
  // The upper halves of the vector registers cleared, as the compiler does
  // not before the plain call below: left dirty, they slow every later
  // 128-bit instruction (the game's other pixel passes too).
  _mm256_zeroupper();
  const int width = static_cast<int>(across.size());
  for (int x = blocks * 8; x < width; ++x) row[x] = widened_plain(from, across, x);
  put_plain(row, above, copy ? copy_to : nullptr, mixed ? mix_to : nullptr, w, blocks * 8, width);
}

// A screen row, width >= 8, copied from a widened row.
POLARITY_AVX2 void copy_row_avx2(const Pixel *row, Pixel *to, int width) {
  const __m256i flip_colours = _mm256_set1_epi32(static_cast<int>(flipped_bytes));
  int x = 0;
  for (; x + 8 <= width; x += 8)
    _mm256_storeu_si256(
        reinterpret_cast<__m256i *>(to + x),
        _mm256_xor_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i *>(row + x)),
                         flip_colours));
  _mm256_zeroupper();  // as above
  put_plain(row, nullptr, to, nullptr, 0, x, width);
}
#undef POLARITY_AVX2

// The AVX-512 form (with the byte permutes of VBMI), sixteen screen pixels
// a step, its widened rows as the AVX2 form's. A block takes its bytes
// straight from one 64-byte load at base, in the byte pairs of the two
// multiply-adds; its shares as Block8's, lane by lane (pixels 0, 1 of
// each four, then 2, 3).
struct alignas(64) Block16 {
  std::uint8_t order[2][64], shares[2][64];
  int base;
};
std::vector<Block16> blocks16;

void prepare_blocks16(const std::vector<Cover> &across, int picture_w) {
  blocks16.clear();
  for (std::size_t x = 0; x + 16 <= across.size(); x += 16) {
    Block16 b{};
    const int last = std::min(across[x + 15].from + 1, picture_w - 1);
    b.base = std::min(across[x].from, picture_w - 16);
    if (b.base < 0 || last >= b.base + 16) b.base = -1;
    for (int i = 0; i < 16 && b.base >= 0; ++i) {
      const Cover c = across[x + i];
      const int pixel = c.from - b.base, next = c.share ? pixel + 1 : pixel;
      const int half = (i >> 1 & 1), at = (i >> 2) * 16 + (i & 1) * 8;
      for (int byte = 0; byte < 3; ++byte) {
        b.order[half][at + byte * 2] = static_cast<std::uint8_t>(pixel * 4 + byte);
        b.order[half][at + byte * 2 + 1] = static_cast<std::uint8_t>(next * 4 + byte);
        b.shares[half][at + byte * 2] = static_cast<std::uint8_t>(c.share ? 256 - c.share : 128);
        b.shares[half][at + byte * 2 + 1] = static_cast<std::uint8_t>(c.share ? c.share : 128);
      }
    }
    blocks16.push_back(b);
  }
}

#define POLARITY_AVX512 __attribute__((target("avx512f,avx512bw,avx512vbmi")))

POLARITY_AVX512 inline __m512i mix16(__m512i u, __m512i l, __m512i shares) {
  const __m512i lo = _mm512_srai_epi16(_mm512_maddubs_epi16(shares, _mm512_unpacklo_epi8(u, l)), 8);
  const __m512i hi = _mm512_srai_epi16(_mm512_maddubs_epi16(shares, _mm512_unpackhi_epi8(u, l)), 8);
  return _mm512_xor_si512(_mm512_packs_epi16(lo, hi),
                          _mm512_set1_epi32(static_cast<int>(flipped_bytes)));
}

// As widen_and_put_avx2, sixteen pixels a step.
template <bool copy, bool mixed>
POLARITY_AVX512 void widen_and_put_avx512(const Pixel *from, Pixel *row, const Pixel *above,
                                          Pixel *copy_to, Pixel *mix_to, unsigned w,
                                          const std::vector<Cover> &across) {
  const __m512i flip = _mm512_set1_epi8(static_cast<char>(0x80));
  const __m512i flip_colours = _mm512_set1_epi32(static_cast<int>(flipped_bytes));
  const __m512i down = _mm512_set1_epi16(static_cast<short>(w << 8 | (256 - w)));
  // Every byte permuted: the masked form, since the unmasked one's
  // undefined start trips GCC 12's uninitialized-value warning.
  const __mmask64 every = ~__mmask64{0};
  const int blocks = static_cast<int>(blocks16.size());
  for (int k = 0; k < blocks; ++k) {
    const Block16 &b = blocks16[k];
    __m512i v;
    if (b.base < 0) {
      for (int x = k * 16; x < k * 16 + 16; ++x) row[x] = widened_plain(from, across, x);
      v = _mm512_loadu_si512(row + k * 16);
    } else {
      const __m512i in = _mm512_xor_si512(_mm512_loadu_si512(from + b.base), flip);
      const __m512i lo = _mm512_maddubs_epi16(
          _mm512_load_si512(b.shares[0]),
          _mm512_maskz_permutexvar_epi8(every, _mm512_load_si512(b.order[0]), in));
      const __m512i hi = _mm512_maddubs_epi16(
          _mm512_load_si512(b.shares[1]),
          _mm512_maskz_permutexvar_epi8(every, _mm512_load_si512(b.order[1]), in));
      v = _mm512_packs_epi16(_mm512_srai_epi16(lo, 8), _mm512_srai_epi16(hi, 8));
      _mm512_storeu_si512(row + k * 16, v);
    }
    if constexpr (copy) _mm512_storeu_si512(copy_to + k * 16, _mm512_xor_si512(v, flip_colours));
    if constexpr (mixed)
      _mm512_storeu_si512(mix_to + k * 16, mix16(_mm512_loadu_si512(above + k * 16), v, down));
  }
  // The upper halves of the vector registers cleared, as the compiler does
  // not before the plain call below: left dirty, they slow every later
  // 128-bit instruction (the game's other pixel passes too).
  _mm256_zeroupper();
  const int width = static_cast<int>(across.size());
  for (int x = blocks * 16; x < width; ++x) row[x] = widened_plain(from, across, x);
  put_plain(row, above, copy ? copy_to : nullptr, mixed ? mix_to : nullptr, w, blocks * 16, width);
}

POLARITY_AVX512 void copy_row_avx512(const Pixel *row, Pixel *to, int width) {
  const __m512i flip_colours = _mm512_set1_epi32(static_cast<int>(flipped_bytes));
  int x = 0;
  for (; x + 16 <= width; x += 16)
    _mm512_storeu_si512(to + x, _mm512_xor_si512(_mm512_loadu_si512(row + x), flip_colours));
  _mm256_zeroupper();  // as above
  put_plain(row, nullptr, to, nullptr, 0, x, width);
}
#undef POLARITY_AVX512

// The vector forms' kernels: widen_and_put by [copy][mixed], and the copy
// of a widened row.
using WidenAndPut = void (*)(const Pixel *, Pixel *, const Pixel *, Pixel *, Pixel *, unsigned,
                             const std::vector<Cover> &);
struct WideForm {
  WidenAndPut widen_and_put[2][2];
  void (*copy_row)(const Pixel *, Pixel *, int);
};
const WideForm avx2_form = {{{widen_and_put_avx2<false, false>, widen_and_put_avx2<false, true>},
                             {widen_and_put_avx2<true, false>, widen_and_put_avx2<true, true>}},
                            copy_row_avx2};
const WideForm avx512_form = {
    {{widen_and_put_avx512<false, false>, widen_and_put_avx512<false, true>},
     {widen_and_put_avx512<true, false>, widen_and_put_avx512<true, true>}},
    copy_row_avx512};
#endif

// Main thread only: the form fill_picture takes (-1: not chosen yet), the
// covers of the last size filled, and two picture rows widened to it.
int fill_form = -1;
std::vector<Cover> covers_across, covers_down;
int covers_for_w = 0, covers_for_h = 0, covers_from_w = 0, covers_from_h = 0;
std::vector<Pixel> widened[2];
int widened_row[2] = {-1, -1};

bool has_form(FillForm form) {
#ifdef POLARITY_SSE2
  if (form == FillForm::avx2) return __builtin_cpu_supports("avx2");
  if (form == FillForm::avx512)
    return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
           __builtin_cpu_supports("avx512vbmi");
  return true;
#else
  return form == FillForm::plain;
#endif
}

const Pixel *widened_picture_row(BITMAP *picture, int y, FillForm form) {
  for (int i = 0; i < 2; ++i)
    if (widened_row[i] == y) return widened[i].data();
  // The older of the two goes: rows are asked for top to bottom.
  const int slot = widened_row[0] < widened_row[1] ? 0 : 1;
  widened[slot].resize(covers_across.size());
  const Pixel *from = reinterpret_cast<const Pixel *>(picture->line[y]);
  fill_row(from, widened[slot].data(), covers_across, form == FillForm::sse2);
  widened_row[slot] = y;
  return widened[slot].data();
}

#ifdef POLARITY_SSE2
// The fill in a vector form, picture row by picture row: each widened
// once, and with it the screen row that mixes it with the row above (at
// most one: a screen pixel is no taller than a picture pixel) and the
// first screen row that is it alone; any further such rows copied after.
void fill_wide(BITMAP *picture, BITMAP *dst, int left, int top, int width, int height,
               const WideForm &kernels) {
  for (std::vector<Pixel> &row : widened) row.resize(width);
  Pixel *row = widened[0].data(), *above = widened[1].data();
  auto screen_row = [&](int y) { return reinterpret_cast<Pixel *>(dst->line[top + y]) + left; };
  int y = 0;
  for (int r = 0; r < picture->h; ++r) {
    Pixel *mix_to = nullptr, *copy_to = nullptr;
    unsigned w = 0;
    if (y < height && covers_down[y].from == r - 1 && covers_down[y].share) {
      w = covers_down[y].share;
      mix_to = screen_row(y++);
    }
    if (y < height && covers_down[y].from == r && !covers_down[y].share) copy_to = screen_row(y++);
    kernels.widen_and_put[copy_to != nullptr][mix_to != nullptr](
        reinterpret_cast<const Pixel *>(picture->line[r]), row, above, copy_to, mix_to, w,
        covers_across);
    for (; y < height && covers_down[y].from == r && !covers_down[y].share; ++y)
      kernels.copy_row(row, screen_row(y), width);
    std::swap(row, above);
  }
}
#endif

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

bool use_fill_form(FillForm form) {
  if (!has_form(form)) return false;
  fill_form = static_cast<int>(form);
  return true;
}

void fill_picture(BITMAP *picture, BITMAP *dst, int left, int top, int width, int height) {
  if (fill_form < 0)
    fill_form = static_cast<int>(has_form(FillForm::avx512) ? FillForm::avx512
                                 : has_form(FillForm::avx2) ? FillForm::avx2
                                 : has_form(FillForm::sse2) ? FillForm::sse2
                                                            : FillForm::plain);
  if (covers_for_w != width || covers_from_w != picture->w) {
    covers_of(picture->w, width, &covers_across);
    prepare_across(covers_across, picture->w);
#ifdef POLARITY_SSE2
    shuffles = __builtin_cpu_supports("ssse3");
    if (shuffles) prepare_blocks(covers_across, picture->w);
    prepare_blocks8(covers_across, picture->w);
    prepare_blocks16(covers_across, picture->w);
#endif
    covers_for_w = width;
    covers_from_w = picture->w;
  }
  if (covers_for_h != height || covers_from_h != picture->h) {
    covers_of(picture->h, height, &covers_down);
    covers_for_h = height;
    covers_from_h = picture->h;
  }
  const FillForm form = static_cast<FillForm>(fill_form);
#ifdef POLARITY_SSE2
  if (form == FillForm::avx2 || form == FillForm::avx512)
    return fill_wide(picture, dst, left, top, width, height,
                     form == FillForm::avx2 ? avx2_form : avx512_form);
#endif
  widened_row[0] = widened_row[1] = -1;
  for (int y = 0; y < height; ++y) {
    const Cover c = covers_down[y];
    Pixel *to = reinterpret_cast<Pixel *>(dst->line[top + y]) + left;
    const Pixel *upper = widened_picture_row(picture, c.from, form);
    const Pixel *lower = c.share ? widened_picture_row(picture, c.from + 1, form) : nullptr;
    if (!c.share) {
      if (form == FillForm::plain)
        std::memcpy(to, upper, width * sizeof(Pixel));
      else
        put_row(upper, to, width);
    } else {
      mix_rows(upper, lower, to, width, c.share, form != FillForm::plain);
    }
  }
#ifdef POLARITY_SSE2
  _mm_sfence();
#endif
}

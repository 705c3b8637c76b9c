#include "field/banana.h"

#include "effects/effects.h"
#include "pictures/canvas.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#if defined(POLARITY_SSE2)
#include <emmintrin.h>
#endif

namespace {

constexpr int full_turn = 256;  // Allegro angle units

// A row's stretch of drawn pixels in a turned picture, relative to the
// unturned picture's top-left corner; its colours start at pixels[first].
struct Run {
  int y, x, length;
  int first;
};

// One turned banana: its runs and the rectangle they cover.
struct Turned {
  std::vector<Run> runs;
  std::vector<std::uint32_t> pixels;
  int left = 0, top = 0, right = -1, bottom = -1;  // inclusive, in the same frame as the runs
};

// The picture the turns were made from, and whether it was small enough to
// turn in advance.
BITMAP *turned_from = nullptr;
bool banana_turned = false;
Turned turned[full_turn];

inline const std::uint32_t *row(BITMAP *bmp, int y) {
  return reinterpret_cast<const std::uint32_t *>(bmp->line[y]);
}

#if defined(POLARITY_SSE2)
inline __m128i load(const std::uint32_t *p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
}
inline void store(std::uint32_t *p, __m128i v) {
  _mm_storeu_si128(reinterpret_cast<__m128i *>(p), v);
}
#endif

// Turns the picture with rotate_sprite itself, onto a mask-coloured canvas
// wide enough for any angle with pixels to spare all round, so that nothing
// is clipped there; then keeps the drawn pixels as runs. rotate_sprite moved
// by whole pixels draws the same pixels moved by the same, so the runs
// placed at the same offset draw what it draws anywhere.
Turned turn(BITMAP *picture, int angle) {
  const int side =
      static_cast<int>(std::ceil(std::hypot(double(picture->w), double(picture->h)))) + 4;
  BITMAP *canvas = create_bitmap_ex(32, side, side);
  const std::uint32_t mask = bitmap_mask_color(canvas);
  clear_to_color(canvas, mask);
  const int ox = (side - picture->w) / 2;
  const int oy = (side - picture->h) / 2;
  rotate_sprite(canvas, picture, ox, oy, itofix(angle));

  Turned result;
  result.left = result.top = side;
  for (int y = 0; y < side; ++y) {
    const std::uint32_t *px = row(canvas, y);
    for (int x = 0; x < side;) {
      if (px[x] == mask) {
        ++x;
        continue;
      }
      Run run{y - oy, x - ox, 0, static_cast<int>(result.pixels.size())};
      for (; x < side && px[x] != mask; ++x) result.pixels.push_back(px[x]);
      run.length = static_cast<int>(result.pixels.size()) - run.first;
      result.runs.push_back(run);
      result.left = std::min(result.left, run.x);
      result.right = std::max(result.right, run.x + run.length - 1);
      result.top = std::min(result.top, run.y);
      result.bottom = std::max(result.bottom, run.y);
    }
  }
  destroy_bitmap(canvas);
  // The vectors grew by doubling: give back the spare half.
  result.runs.shrink_to_fit();
  result.pixels.shrink_to_fit();
  return result;
}

// Runs are a few pixels long, too short for memcpy to pay for its call.
inline void copy_run(std::uint32_t *to, const std::uint32_t *from, int length) {
  int i = 0;
#if defined(POLARITY_SSE2)
  for (; i + 4 <= length; i += 4) store(to + i, load(from + i));
#endif
  for (; i < length; ++i) to[i] = from[i];
}

}  // namespace

#if defined(POLARITY_SSE2)
const bool banana_copy_vectorized = true;
#else
const bool banana_copy_vectorized = false;
#endif

void prepare_bananas() {
  turned_from = bnana;
  banana_turned = bnana->w * bnana->h <= largest_turned_banana;
  for (int angle = 0; angle < full_turn; ++angle)
    turned[angle] = banana_turned ? turn(bnana, angle) : Turned{};
}

std::size_t turned_banana_bytes() {
  std::size_t bytes = 0;
  for (const Turned &t : turned)
    bytes += t.runs.capacity() * sizeof(Run) + t.pixels.capacity() * sizeof(std::uint32_t);
  return bytes;
}

void draw_banana(BITMAP *bmp, int x, int y, int angle) {
  if (bnana != turned_from) prepare_bananas();
  if (!banana_turned) {
    rotate_sprite(bmp, bnana, x, y, itofix(angle));
    return;
  }
  const Turned &t = turned[angle];
  // The clip rectangle, right and bottom exclusive. Held in locals, as the
  // vector stores below may alias anything in memory.
  const int cl = bmp->cl, cr = bmp->cr, ct = bmp->ct, cb = bmp->cb;
  if (t.runs.empty() || x + t.right < cl || x + t.left >= cr || y + t.bottom < ct ||
      y + t.top >= cb)
    return;
  const bool inside = x + t.left >= cl && x + t.right < cr && y + t.top >= ct && y + t.bottom < cb;
  unsigned char *const *const lines = bmp->line;
  const std::uint32_t *const pixels = t.pixels.data();
  const Run *const end = t.runs.data() + t.runs.size();
  for (const Run *run = t.runs.data(); run != end; ++run) {
    const std::uint32_t *from = pixels + run->first;
    int left = x + run->x;
    int length = run->length;
    const int dy = y + run->y;
    if (!inside) {
      if (dy < ct || dy >= cb) continue;
      if (left < cl) {
        from += cl - left;
        length -= cl - left;
        left = cl;
      }
      length = std::min(length, cr - left);
      if (length <= 0) continue;
    }
    copy_run(reinterpret_cast<std::uint32_t *>(lines[dy]) + left, from, length);
  }
}

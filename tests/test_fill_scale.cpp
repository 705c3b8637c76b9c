// The "fill" scale: the picture fills the screen's height with its aspect
// kept, and every edge between two picture pixels is blended over at most
// one screen pixel.
#include "display/scaling.h"

#include "headless.h"

#include <gtest/gtest.h>

#include <allegro.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <vector>

namespace {

using Pixel = std::uint32_t;

// Every form the fill can take, widest last: each is checked where the
// processor and build have it.
constexpr FillForm all_forms[] = {FillForm::plain, FillForm::sse2, FillForm::avx2,
                                  FillForm::avx512};

const char *form_name(FillForm form) {
  const char *names[] = {"plain", "SSE2", "AVX2", "AVX-512"};
  return names[static_cast<int>(form)];
}

// Back to the form the game would take.
void use_widest_form() {
  for (int i = std::size(all_forms) - 1; i >= 0 && !use_fill_form(all_forms[i]); --i) {
  }
}

Pixel at(BITMAP *bmp, int x, int y) {
  return reinterpret_cast<Pixel *>(bmp->line[y])[x] & 0xFFFFFF;
}

TEST(FillScale, TheWholeHeightIsFilledWithTheAspectKept) {
  struct Case {
    int screen_w, screen_h;
    int scale, left, top, width, height;
  };
  const Case cases[] = {
      {1366, 768, 1, 171, 0, 1024, 768},    // the laptop: 1.6 times, height filled
      {1920, 1080, 2, 240, 0, 1440, 1080},  // 2.25 times
      {1280, 960, 2, 0, 0, 1280, 960},      // a whole factor already fills it
      {800, 1000, 1, 0, 200, 800, 600},     // narrower than 4:3: the width filled
      {640, 480, 1, 0, 0, 640, 480},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.screen_w) + "x" + std::to_string(c.screen_h));
    const Placement p = fill_placement(640, 480, c.screen_w, c.screen_h);
    EXPECT_TRUE(p.filled);
    EXPECT_EQ(p.scale, c.scale);
    EXPECT_EQ(p.left, c.left);
    EXPECT_EQ(p.top, c.top);
    EXPECT_EQ(p.width, c.width);
    EXPECT_EQ(p.height, c.height);
    EXPECT_EQ(p.width * 3, p.height * 4) << "the aspect is kept";
  }
}

// A picture whose every pixel has its own colour, filled onto a 1366 x 768
// screen: the black frame stays black, the area is wholly the picture's, and
// along every row and column each screen pixel is a picture pixel's own
// colour except at most one between two neighbours.
void pixels_stay_sharp();

TEST(FillScale, PixelsStaySharpToWithinOneScreenPixelAtEachEdge) {
  start_headless_allegro();
  for (const FillForm form : all_forms) {
    SCOPED_TRACE(form_name(form));
    if (use_fill_form(form)) pixels_stay_sharp();
  }
  use_widest_form();
}

void pixels_stay_sharp() {
  BITMAP *picture = create_bitmap_ex(32, 640, 480);
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 640; ++x)
      reinterpret_cast<Pixel *>(picture->line[y])[x] =
          static_cast<Pixel>(((x * 97 + y * 31) & 0xFF) << 16 | (x & 0xFF) << 8 | (y & 0xFF)) |
          0x010101;
  BITMAP *screen_bmp = create_bitmap_ex(32, 1366, 768);
  clear_bitmap(screen_bmp);
  const Placement p = fill_placement(640, 480, 1366, 768);
  fill_picture(picture, screen_bmp, p.left, p.top, p.width, p.height);

  for (int y = 0; y < 768; ++y) {
    EXPECT_EQ(at(screen_bmp, p.left - 1, y), 0u) << y;
    EXPECT_EQ(at(screen_bmp, p.left + p.width, y), 0u) << y;
    EXPECT_NE(at(screen_bmp, p.left, y), 0u) << y;
    EXPECT_NE(at(screen_bmp, p.left + p.width - 1, y), 0u) << y;
  }
  // Corners are the picture's corners exactly.
  EXPECT_EQ(at(screen_bmp, p.left, 0), at(picture, 0, 0));
  EXPECT_EQ(at(screen_bmp, p.left + p.width - 1, 767), at(picture, 639, 479));

  // Along a row of screen pixels that blends no picture rows, and down a
  // column that blends no picture columns, each screen pixel is picture
  // pixel p (the one its left or top edge falls in) or a mix of p and
  // p + 1; each edge between two picture pixels is mixed in at most one.
  int failures = 0;
  auto check_line = [&](int length, int picture_length, auto pixel, auto picture_pixel) {
    std::vector<int> mixes(picture_length, 0);
    for (int i = 0; i < length && failures < 5; ++i) {
      const int p = static_cast<int>(static_cast<long long>(i) * picture_length / length);
      const Pixel got = pixel(i), a = picture_pixel(p);
      if (got == a) continue;
      const Pixel b = p + 1 < picture_length ? picture_pixel(p + 1) : a;
      // The share of p + 1 is the part of the screen pixel it covers.
      const double edge = static_cast<double>(p + 1) * length / picture_length;
      const double share = i + 1 - edge;
      bool between = p + 1 < picture_length && share > 0;
      for (int shift = 0; shift < 24; shift += 8) {
        const int c = got >> shift & 0xFF, ca = a >> shift & 0xFF, cb = b >> shift & 0xFF;
        between = between && std::abs(c - (ca + (cb - ca) * share)) <= 1.5;
      }
      if (!between || ++mixes[p] > 1) {
        ++failures;
        ADD_FAILURE() << "screen pixel " << i << " is neither picture pixel " << p
                      << " nor the one mix of its edge with " << p + 1;
      }
    }
  };
  for (int y = 0; y < 768; y += 5) {
    const int py = y * 480 / 768;
    if ((py + 1) * 768 < (y + 1) * 480) continue;  // this row mixes two picture rows
    check_line(
        p.width, 640, [&](int x) { return at(screen_bmp, p.left + x, y); },
        [&](int x) { return at(picture, x, py); });
  }
  for (int x = 0; x < p.width; x += 7) {
    const int px = x * 640 / 1024;
    if ((px + 1) * 1024 < (x + 1) * 640) continue;
    check_line(
        768, 480, [&](int y) { return at(screen_bmp, p.left + x, y); },
        [&](int y) { return at(picture, px, y); });
  }
  EXPECT_EQ(failures, 0);
  destroy_bitmap(picture);
  destroy_bitmap(screen_bmp);
}

}  // namespace

namespace {

// The fill worked out the plain way, one screen pixel at a time: the screen
// pixel's share of each picture pixel it covers along each axis, rows mixed
// across first, then the two mixed rows down, each mix rounded down.
struct Share {
  int from;
  unsigned next;  // of from + 1, in 256ths
};

Share share_of(int i, int count, int size) {
  const long long start = static_cast<long long>(i) * count, end = start + count;
  const int from = static_cast<int>(start / size);
  const long long edge = static_cast<long long>(from + 1) * size;
  return {from, edge < end ? static_cast<unsigned>((end - edge) * 256 / count) : 0u};
}

Pixel mixed(Pixel p, Pixel q, unsigned w) {
  Pixel out = 0;
  for (int shift = 0; shift < 24; shift += 8)
    out |= (((p >> shift & 0xFF) * (256 - w) + (q >> shift & 0xFF) * w) >> 8) << shift;
  return out;
}

void every_pixel_is_the_plain_mix();

TEST(FillScale, EveryScreenPixelIsThePlainMixOfThePicturePixelsItCovers) {
  start_headless_allegro();
  for (const FillForm form : all_forms) {
    SCOPED_TRACE(form_name(form));
    if (!use_fill_form(form)) continue;  // not on this processor or build
    every_pixel_is_the_plain_mix();
  }
  use_widest_form();
}

void every_pixel_is_the_plain_mix() {
  struct Case {
    int picture_w, picture_h, width, height;
  };
  const Case cases[] = {
      {640, 480, 1024, 768},   // 1366 x 768
      {640, 480, 1440, 1080},  // 1920 x 1080
      {640, 480, 1280, 960},   // 1280 x 1024: a whole factor, nothing mixed
      {640, 480, 1001, 751},  {640, 480, 641, 481}, {640, 480, 640, 480},
      {13, 7, 29, 16},        {5, 3, 7, 5},         {640, 480, 1024, 768},  // again, after others
  };
  std::uint32_t seed = 12345;
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.picture_w) + "x" + std::to_string(c.picture_h) + " to " +
                 std::to_string(c.width) + "x" + std::to_string(c.height));
    BITMAP *picture = create_bitmap_ex(32, c.picture_w, c.picture_h);
    for (int y = 0; y < c.picture_h; ++y)
      for (int x = 0; x < c.picture_w; ++x) {
        seed = seed * 1664525u + 1013904223u;
        reinterpret_cast<Pixel *>(picture->line[y])[x] = seed;  // the top byte too: it is dropped
      }
    const int left = 3, top = 2;
    BITMAP *screen_bmp = create_bitmap_ex(32, c.width + 7, c.height + 5);
    clear_to_color(screen_bmp, 0x123456);
    fill_picture(picture, screen_bmp, left, top, c.width, c.height);

    auto picture_at = [&](int x, int y) {
      return reinterpret_cast<Pixel *>(picture->line[y])[x] & 0xFFFFFF;
    };
    int failures = 0;
    for (int y = -top; y < c.height + 3 && failures < 5; ++y) {
      const Share down = share_of(std::clamp(y, 0, c.height - 1), c.picture_h, c.height);
      for (int x = -left; x < c.width + 4 && failures < 5; ++x) {
        Pixel want = 0x123456;
        if (x >= 0 && y >= 0 && x < c.width && y < c.height) {
          const Share across = share_of(x, c.picture_w, c.width);
          auto row = [&](int py) {
            const Pixel p = picture_at(across.from, py);
            return across.next ? mixed(p, picture_at(across.from + 1, py), across.next) : p;
          };
          want = row(down.from);
          if (down.next) want = mixed(want, row(down.from + 1), down.next);
        }
        const Pixel got = reinterpret_cast<Pixel *>(screen_bmp->line[top + y])[left + x];
        if (got != want) {
          ++failures;
          ADD_FAILURE() << "screen pixel (" << x << ", " << y << ") is " << std::hex << got
                        << ", the plain mix " << want;
        }
      }
    }
    destroy_bitmap(picture);
    destroy_bitmap(screen_bmp);
  }
}

}  // namespace

// The fast forms of the pixel passes against their one-pixel-at-a-time
// forms and the plain double arithmetic, on every input they can see.
#include "effects/effects.h"
#include "field/balls.h"
#include "field/banana.h"
#include "game_fixture.h"
#include "pictures/canvas.h"
#include "pixel_reference.h"
#include "rules/balls.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

void write(BITMAP *bmp, const Words &words) {
  for (int y = 0; y < bmp->h; ++y)
    for (int x = 0; x < bmp->w; ++x)
      reinterpret_cast<std::uint32_t *>(bmp->line[y])[x] = words[y * bmp->w + x];
}

// Whole random words, top byte included: the passes must not care.
Words random_words(int count, unsigned seed) {
  std::mt19937 gen(seed);
  Words words(count);
  for (std::uint32_t &word : words) word = gen();
  return words;
}

// Sizes around the four-pixel vectors and the eight-pixel steps, and the
// screen's own.
struct Size {
  int w, h;
};
const Size sizes[] = {{1, 1}, {2, 5},  {3, 3},  {4, 2},   {5, 4},  {7, 7},   {8, 1},
                      {9, 6}, {13, 3}, {16, 9}, {17, 17}, {31, 5}, {641, 3}, {640, 480}};

class FastPathsTest : public GameTest {};

TEST_F(FastPathsTest, EachBuildGetsTheFormsItsConfigurationAsksFor) {
  // Otherwise the comparisons below would hold one form to itself: the
  // scalar forms on x86-64, or the vector forms in the portable build.
#if defined(POLARITY_NO_VECTOR)
  EXPECT_FALSE(effects_vectorized);
  EXPECT_FALSE(banana_copy_vectorized);
#elif defined(__x86_64__)
  EXPECT_TRUE(effects_vectorized);
  EXPECT_TRUE(banana_copy_vectorized);
#else
  GTEST_SKIP() << "not an x86-64 build";
#endif
}

TEST_F(FastPathsTest, IntegerDarkeningIsTheTruncatedDoubleProduct) {
  for (std::uint32_t c = 0; c <= 255; ++c)
    ASSERT_EQ(darkened_channel(c), static_cast<std::uint32_t>(static_cast<double>(c) * 0.9)) << c;
}

TEST_F(FastPathsTest, BothDarkenFormsMatchTheDoubleFormForEveryColour) {
  // All 2^24 colours, 4096 to a row, through each form of each filter.
  constexpr int side = 1 << 12;
  Words colours(side * side);
  for (std::uint32_t c = 0; c < colours.size(); ++c) colours[c] = c;
  struct Form {
    const char *name;
    void (*pass)(BITMAP *);
    std::uint32_t (*expected)(std::uint32_t);
  };
  const Form forms[] = {{"blue", bluefilter_darken, reference_blue},
                        {"blue scalar", bluefilter_darken_scalar, reference_blue},
                        {"red", redfilter_darken, reference_red},
                        {"red scalar", redfilter_darken_scalar, reference_red}};
  BITMAP *strip = create_bitmap(side, side);
  for (const Form &form : forms) {
    write(strip, colours);
    form.pass(strip);
    for (int y = 0; y < side; ++y)
      for (int x = 0; x < side; ++x) {
        const std::uint32_t original = colours[y * side + x];
        ASSERT_EQ(pixel(strip, x, y), form.expected(original))
            << form.name << " " << std::hex << original;
      }
  }
  destroy_bitmap(strip);
}

TEST_F(FastPathsTest, DarkenFormsAgreeOnEveryWidthAndOnUnalignedRows) {
  BITMAP *screen_sized = create_bitmap(700, 500);
  for (const Size &size : sizes) {
    // A sub-bitmap one pixel in: rows that are neither contiguous nor
    // aligned to the vectors.
    for (int inset : {0, 1}) {
      clear_to_color(screen_sized, 0xFFFFFF);
      BITMAP *bmp = inset ? create_sub_bitmap(screen_sized, inset, inset, size.w, size.h)
                          : create_bitmap(size.w, size.h);
      const Words original = random_words(size.w * size.h, size.w * 1000 + size.h);
      struct Pair {
        void (*fast)(BITMAP *);
        void (*scalar)(BITMAP *);
        std::uint32_t (*expected)(std::uint32_t);
      };
      for (const Pair &pair : {Pair{bluefilter_darken, bluefilter_darken_scalar, reference_blue},
                               Pair{redfilter_darken, redfilter_darken_scalar, reference_red}}) {
        Words expected = original;
        for (std::uint32_t &word : expected) word = pair.expected(word);
        write(bmp, original);
        pair.fast(bmp);
        ASSERT_EQ(read_words(bmp), expected) << size.w << "x" << size.h << " inset " << inset;
        write(bmp, original);
        pair.scalar(bmp);
        ASSERT_EQ(read_words(bmp), expected) << size.w << "x" << size.h << " inset " << inset;
      }
      // Pixels beside a sub-bitmap are left alone.
      if (inset) {
        EXPECT_EQ(pixel(screen_sized, 0, 1), 0xFFFFFFu);
        EXPECT_EQ(pixel(screen_sized, size.w + 1, 1), 0xFFFFFFu);
        EXPECT_EQ(pixel(screen_sized, 1, size.h + 1), 0xFFFFFFu);
      }
      destroy_bitmap(bmp);
    }
  }
  destroy_bitmap(screen_sized);
}

TEST_F(FastPathsTest, SlideFormsMatchTheDoubleFormOnRandomBuffersOfEverySize) {
  // The slides work on buffer; each size takes its place for a moment.
  BITMAP *const game_buffer = buffer;
  struct Form {
    const char *name;
    void (*pass)();
    std::uint32_t mask;
  };
  const Form forms[] = {{"blue", slide_screen_blue, 0xFC},
                        {"blue scalar", slide_screen_blue_scalar, 0xFC},
                        {"red", slide_screen_red, 0xFF0000},
                        {"red scalar", slide_screen_red_scalar, 0xFF0000}};
  for (const Size &size : sizes) {
    buffer = create_bitmap(size.w, size.h);
    for (unsigned seed : {1u, 2u}) {
      const Words original = random_words(size.w * size.h, seed * 7919 + size.w + size.h);
      for (const Form &form : forms) {
        Words expected = original;
        reference_slide(expected, size.w, size.h, form.mask);
        write(buffer, original);
        form.pass();
        ASSERT_EQ(read_words(buffer), expected) << form.name << " " << size.w << "x" << size.h;
      }
    }
    destroy_bitmap(buffer);
  }
  buffer = game_buffer;
}

TEST_F(FastPathsTest, SlidesCarryTheRewrittenRowsDownAndTheOldBottomRowUp) {
  // One white pixel in column 5 of the bottom row of an otherwise black
  // screen: rows 0 ... 2 take half of it before the bottom row is rewritten,
  // and each row then takes half of the already rewritten row two above.
  for (auto pass : {slide_screen_red, slide_screen_red_scalar}) {
    clear_bitmap(buffer);
    putpixel(buffer, 5, 479, 0xFFFFFF);
    pass();
    for (int y = 0; y < 3; ++y) EXPECT_EQ(pixel(buffer, 5, y), 127u << 16) << y;
    EXPECT_EQ(pixel(buffer, 5, 3), 63u << 16);
    EXPECT_EQ(pixel(buffer, 5, 5), 31u << 16);
    EXPECT_EQ(pixel(buffer, 5, 9), 7u << 16);
    EXPECT_EQ(pixel(buffer, 4, 0), 0u);
    EXPECT_EQ(pixel(buffer, 6, 0), 0u);
    EXPECT_EQ(pixel(buffer, 5, 479), 127u << 16);  // its own white and row 477's black
  }
}

TEST_F(FastPathsTest, SlideSumsThatWrapPastThirtyTwoBitsLoseOnlyDroppedBits) {
  // 0xFF... words overflow the 32-bit sum; the halving then leaves the lost
  // carry in bit 31, which neither mask keeps.
  for (std::uint32_t word : {0xFFFFFFFFu, 0xFF00FCFCu, 0x80FF00FFu}) {
    struct Slide {
      void (*pass)();
      std::uint32_t mask;
    };
    for (auto [pass, mask] : {Slide{slide_screen_blue, 0xFC}, Slide{slide_screen_red, 0xFF0000}}) {
      Words original(640 * 480, word);
      Words expected = original;
      reference_slide(expected, 640, 480, mask);
      write(buffer, original);
      pass();
      ASSERT_EQ(read_words(buffer), expected) << std::hex << word << " mask " << mask;
    }
  }
}

// A picture of random colours with random holes in the mask colour, so
// that every pixel of a turn can be told apart from its neighbours.
BITMAP *speckled_picture(int w, int h, unsigned seed) {
  std::mt19937 gen(seed);
  BITMAP *bmp = create_bitmap(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      putpixel(bmp, x, y, gen() % 4 == 0 ? makecol(255, 0, 255) : int(gen() & 0xFFFFFF));
  return bmp;
}

bool same_pixels(BITMAP *a, BITMAP *b) {
  for (int y = 0; y < a->h; ++y)
    if (std::memcmp(a->line[y], b->line[y], a->w * sizeof(std::uint32_t)) != 0) return false;
  return true;
}

// Draws the banana both ways onto copies of a busy background and tells
// whether the whole screens agree; counts the turns that drew anything.
class BananaTest : public GameTest {
 protected:
  void SetUp() override {
    GameTest::SetUp();
    background = speckled_picture(640, 480, 99);
    turned = create_bitmap(640, 480);
    cached = create_bitmap(640, 480);
    fixture_bnana = bnana;
  }
  void TearDown() override {
    for (BITMAP *bmp : {background, turned, cached}) destroy_bitmap(bmp);
    if (bnana != fixture_bnana) destroy_bitmap(bnana);
    bnana = fixture_bnana;
    GameTest::TearDown();
  }

  bool draws_alike(int x, int y, int angle) {
    for (BITMAP *bmp : {turned, cached}) {
      // The whole background, whatever the clip rectangle of the drawing.
      int left, top, right, bottom;
      get_clip_rect(bmp, &left, &top, &right, &bottom);
      set_clip_rect(bmp, 0, 0, 639, 479);
      blit(background, bmp, 0, 0, 0, 0, 640, 480);
      set_clip_rect(bmp, left, top, right, bottom);
    }
    rotate_sprite(turned, bnana, x, y, itofix(angle));
    draw_banana(cached, x, y, angle);
    if (!same_pixels(background, turned)) ++drawn;
    return same_pixels(turned, cached);
  }

  // Every angle at every place, for the current bnana: inside, across each
  // edge and corner, and wholly off the screen as a parked ball is.
  void expect_every_turn_alike() {
    prepare_bananas();
    const int w = bnana->w, h = bnana->h;
    struct Place {
      int x, y;
    };
    const Place places[] = {{300, 200},
                            {301, 203},
                            {-w / 2, 200},
                            {-w + 3, 101},
                            {640 - w / 2, 240},
                            {640 - 3, 77},
                            {320, -h / 2},
                            {111, -h + 2},
                            {320, 480 - h / 2},
                            {222, 480 - 2},
                            {-w / 3, -h / 3},
                            {640 - w / 2, 480 - h / 2},
                            {-30 - w / 2, -30 - h / 2},
                            {-w - 20, 50},
                            {700, 500}};
    drawn = 0;
    for (int angle = 0; angle < 256; ++angle)
      for (const Place &place : places)
        ASSERT_TRUE(draws_alike(place.x, place.y, angle))
            << w << "x" << h << " angle " << angle << " at " << place.x << "," << place.y;
    // The inside places drew something at every angle.
    EXPECT_GE(drawn, 2 * 256);
  }

  BITMAP *background = nullptr, *turned = nullptr, *cached = nullptr;
  BITMAP *fixture_bnana = nullptr;
  int drawn = 0;
};

TEST_F(BananaTest, TheGamesBananaTurnsAsRotateSpriteTurnsIt) {
  const std::string path = std::string(POLARITY_SOURCE_DIR) + "/media/bnana.bmp";
  BITMAP *game_banana = load_bitmap(path.c_str(), nullptr);
  if (!game_banana) GTEST_SKIP() << "no " << path;
  bnana = game_banana;
  expect_every_turn_alike();
}

TEST_F(BananaTest, PicturesOfAnySizeTurnAsRotateSpriteTurnsThem) {
  // Even and odd sides put the centre on a pixel or between two.
  struct Size {
    int w, h;
  };
  for (const Size &size : {Size{24, 24}, Size{23, 17}, Size{40, 9}, Size{1, 1}, Size{2, 7}}) {
    if (bnana != fixture_bnana) destroy_bitmap(bnana);
    bnana = speckled_picture(size.w, size.h, size.w * 100 + size.h);
    expect_every_turn_alike();
    if (HasFatalFailure()) return;
  }
}

TEST_F(BananaTest, BananasPastTheLimitAreDrawnByRotateSpriteAndHoldNoTurns) {
  // At the limit the turns are made and held; one column more and none are.
  struct Case {
    int w, h;
    bool turned;
  };
  const int side = static_cast<int>(std::sqrt(double(largest_turned_banana)));
  ASSERT_EQ(side * side, largest_turned_banana);
  for (const Case c : {Case{side, side, true}, Case{side + 1, side, false}}) {
    if (bnana != fixture_bnana) destroy_bitmap(bnana);
    bnana = speckled_picture(c.w, c.h, c.w * 100 + c.h);
    expect_every_turn_alike();
    if (HasFatalFailure()) return;
    if (c.turned) {
      // Four bytes a pixel for each of 256 turns, and the runs besides.
      EXPECT_GT(turned_banana_bytes(), std::size_t(largest_turned_banana) * 4 * 256 * 9 / 10);
      EXPECT_LT(turned_banana_bytes(), std::size_t(largest_turned_banana) * 4 * 256 * 3 / 2);
    } else {
      EXPECT_EQ(turned_banana_bytes(), 0u) << c.w << "x" << c.h;
    }
  }
}

TEST_F(BananaTest, AScreenSizedBananaLetsTheTurnsGoAndTurnsAsRotateSpriteTurnsIt) {
  prepare_bananas();
  EXPECT_GT(turned_banana_bytes(), 0u);
  bnana = speckled_picture(640, 480, 13);
  prepare_bananas();
  EXPECT_EQ(turned_banana_bytes(), 0u);
  // A few angles and places: each draw turns the whole screen's worth.
  struct Place {
    int x, y;
  };
  drawn = 0;
  for (int angle : {0, 1, 37, 64, 128, 200, 255})
    for (const Place place : {Place{0, 0}, Place{-320, -240}, Place{101, 53}, Place{700, 500}})
      ASSERT_TRUE(draws_alike(place.x, place.y, angle))
          << "angle " << angle << " at " << place.x << "," << place.y;
  EXPECT_GE(drawn, 3 * 7);
}

TEST_F(BananaTest, ANewPictureIsTurnedOnItsFirstDrawAndNewPixelsWhenPrepared) {
  BITMAP *other = speckled_picture(24, 24, 7);
  std::swap(bnana, other);
  EXPECT_TRUE(draws_alike(300, 200, 40));
  std::swap(bnana, other);
  destroy_bitmap(other);
  EXPECT_TRUE(draws_alike(300, 200, 40));
  // Same bitmap, new pixels.
  rectfill(bnana, 0, 0, bnana->w / 2, bnana->h - 1, makecol(30, 60, 90));
  prepare_bananas();
  EXPECT_TRUE(draws_alike(300, 200, 40));
  // Same bitmap, blank: nothing drawn.
  clear_to_color(bnana, makecol(255, 0, 255));
  prepare_bananas();
  EXPECT_TRUE(draws_alike(300, 200, 40));
  EXPECT_TRUE(same_pixels(background, cached));
}

TEST_F(BananaTest, AClipRectangleCutsTheTurnsWhereRotateSpriteCutsThem) {
  bnana = speckled_picture(23, 17, 5);
  for (BITMAP *bmp : {turned, cached}) set_clip_rect(bmp, 100, 80, 399, 299);
  struct Place {
    int x, y;
  };
  const Place places[] = {{90, 150}, {390, 150}, {200, 70}, {200, 290}, {95, 75}, {60, 150}};
  for (int angle = 0; angle < 256; ++angle)
    for (const Place &place : places)
      ASSERT_TRUE(draws_alike(place.x, place.y, angle))
          << "angle " << angle << " at " << place.x << "," << place.y;
}

TEST_F(BananaTest, DrawBallsDrawsEveryBananaAsRotateSpriteWould) {
  bnana = speckled_picture(24, 24, 11);
  bnanas = true;
  ball_count = max_balls;
  std::mt19937 gen(3);
  for (Ball &ball_entry : b) {
    ball_entry.x = static_cast<float>(static_cast<int>(gen() % 700) - 30);
    ball_entry.y = static_cast<float>(static_cast<int>(gen() % 540) - 30);
    ball_entry.spin = static_cast<float>(static_cast<int>(gen() % 200000) - 100000) * 0.37f;
  }
  b[0].x = b[0].y = -30;  // parked
  b[1].spin = 1e9f;       // far past the int range of a turn count

  blit(background, buffer, 0, 0, 0, 0, 640, 480);
  blit(background, turned, 0, 0, 0, 0, 640, 480);
  draw_balls();
  for (const Ball &ball_entry : b) {
    const int turns = static_cast<int>(std::fmod(static_cast<double>(ball_entry.spin), 256));
    rotate_sprite(turned, bnana, static_cast<int>(ball_entry.x - bnana->w * 0.5),
                  static_cast<int>(ball_entry.y - bnana->h * 0.5),
                  itofix((turns % 256 + 256) % 256));
  }
  EXPECT_TRUE(same_pixels(buffer, turned));
  EXPECT_FALSE(same_pixels(buffer, background));
}

}  // namespace

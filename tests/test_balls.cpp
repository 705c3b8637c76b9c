// The balls: respawning, drawing, and one tick of motion: catching and
// scoring, the screen edges, the near flags, the magnets' forces and spin.
#include "field/balls.h"
#include "game_fixture.h"
#include "pictures/canvas.h"
#include "rules/ball_motion.h"
#include "rules/balls.h"
#include "rules/random.h"
#include "sound/samples.h"

#include <cmath>
#include <cstdint>
#include <vector>

namespace {

// A magnet so far away that its force is below any tolerance used here.
constexpr float out_of_reach = 1e9f;

// The strength factor of day 1 and the magnets' constant.
constexpr float day_one_kameli = 0.06f;
constexpr double G = 1000.667259;

// Draws of the generator for a seed, in order.
std::vector<int> draws(unsigned seed, int n) {
  game_srand(seed);
  std::vector<int> numbers;
  for (int k = 0; k < n; ++k) numbers.push_back(game_rand());
  return numbers;
}

// A catch draws four ring radii and the buzz's frequency and volume before
// the respawn draws x and y.
constexpr int catch_draws = 6;

// The first seed whose draw number `index` is a multiple of `modulus`.
unsigned seed_with_zero_at(int index, int modulus) {
  for (unsigned seed = 1;; ++seed)
    if (draws(seed, index + 1)[index] % modulus == 0) return seed;
}

bool grey_at(int x, int y) {
  return pixel(buffer, x, y) == static_cast<std::uint32_t>(makecol(128, 128, 128));
}

int lit_pixels() {
  int count = 0;
  for (int y = 0; y < buffer->h; ++y)
    for (int x = 0; x < buffer->w; ++x) count += pixel(buffer, x, y) != 0;
  return count;
}

class BallsTest : public GameTest {
 protected:
  void SetUp() override {
    GameTest::SetUp();
    record_sounds();
    time_is_kameli = day_one_kameli;
    p[0] = Player{272, 240, 0, 0, false};
    p[1] = Player{368, 240, 0, 0, false};
    field(15);  // day 1
  }
  // `count` active balls at rest in the top right corner, far from both
  // magnets; the rest parked.
  static void field(int count) {
    ball_count = count;
    for (int i = 0; i < max_balls; ++i)
      b[i] = i < count ? Ball{600, 60, 0, 0, 0} : Ball{parked_position, parked_position, 0, 0, 0};
  }
};

// --- Respawning -----------------------------------------------------------

TEST_F(BallsTest, RespawnDrawsXBeforeYAndStopsTheBall) {
  for (unsigned seed : {1u, 99u, 12345u}) {
    const std::vector<int> r = draws(seed, 2);
    game_srand(seed);
    b[0] = Ball{100.5f, 200.5f, 3, -4, 7.25f};
    init_ball_shown(0, false);
    EXPECT_EQ(b[0].x, static_cast<float>(r[0] % 640)) << "seed " << seed;
    EXPECT_EQ(b[0].y, static_cast<float>(r[1] % 480)) << "seed " << seed;
    EXPECT_EQ(b[0].vx, 0.0f);
    EXPECT_EQ(b[0].vy, 0.0f);
    EXPECT_EQ(b[0].spin, 7.25f);  // never reset
  }
  EXPECT_EQ(lit_pixels(), 0);
}

TEST_F(BallsTest, RespawnsAreWholePixelsAcrossTheWholeScreen) {
  float low_x = 1000, high_x = -1, low_y = 1000, high_y = -1;
  for (int k = 0; k < 20000; ++k) {
    init_ball_shown(0, false);
    ASSERT_EQ(b[0].x, std::floor(b[0].x));
    ASSERT_EQ(b[0].y, std::floor(b[0].y));
    low_x = std::fmin(low_x, b[0].x);
    high_x = std::fmax(high_x, b[0].x);
    low_y = std::fmin(low_y, b[0].y);
    high_y = std::fmax(high_y, b[0].y);
  }
  EXPECT_EQ(low_x, 0.0f);
  EXPECT_EQ(high_x, 639.0f);
  EXPECT_EQ(low_y, 0.0f);
  EXPECT_EQ(high_y, 479.0f);
}

TEST_F(BallsTest, OnlyAnActiveBallLeavesAStreakAndOnlyWhenAskedTo) {
  struct Case {
    int index;
    bool trail;
    bool streak;
  };
  const Case cases[] = {{0, true, true}, {0, false, false}, {1, true, false}, {299, true, false}};
  field(1);
  for (const Case &c : cases) {
    clear_bitmap(buffer);
    game_srand(5);
    const std::vector<int> r = draws(5, 2);
    game_srand(5);
    b[c.index] = Ball{50.7f, 400.2f, 1.5f, -2.5f, 0};
    init_ball_shown(c.index, c.trail);
    if (c.index < ball_count) {
      EXPECT_EQ(b[c.index].x, static_cast<float>(r[0] % 640));
      EXPECT_EQ(grey_at(50, 400), c.streak) << c.index;  // the old place, truncated
      EXPECT_EQ(grey_at(r[0] % 640, r[1] % 480), c.streak) << c.index;
    } else {
      // Parked, velocity kept, nothing drawn, no number drawn.
      EXPECT_EQ(b[c.index].x, parked_position);
      EXPECT_EQ(b[c.index].y, parked_position);
      EXPECT_EQ(b[c.index].vx, 1.5f);
      EXPECT_EQ(b[c.index].vy, -2.5f);
      EXPECT_EQ(game_rand(), r[0]);
    }
    if (!c.streak) {
      EXPECT_EQ(lit_pixels(), 0) << c.index;
    }
  }
}

// --- Drawing --------------------------------------------------------------

TEST_F(BallsTest, BallsShowThePolaritysPictureCentredAndParkedOnesStayOffScreen) {
  struct Case {
    bool evil;
    BITMAP *const *picture;
  };
  bnanas = false;
  field(1);
  for (const Case c : {Case{false, &ball[1]}, Case{true, &ball[0]}}) {
    clear_bitmap(buffer);
    evil_balls = c.evil;
    b[0] = Ball{100.5f, 50.9f, 0, 0, 0};
    draw_balls();
    // 20 pixels centred on 100.5 start at 90; the pink border is transparent.
    EXPECT_EQ(pixel(buffer, 91, 41), test_picture_colour(*c.picture));
    EXPECT_EQ(pixel(buffer, 108, 58), test_picture_colour(*c.picture));
    EXPECT_EQ(pixel(buffer, 90, 41), 0u);
    EXPECT_EQ(lit_pixels(), 18 * 18) << "only the one active ball is visible";
  }
}

TEST_F(BallsTest, BananasAreDrawnInsteadOfBalls) {
  bnanas = true;
  b[0] = Ball{200, 200, 0, 0, 30};
  draw_balls();
  EXPECT_EQ(pixel(buffer, 200, 200), test_picture_colour(bnana));
  EXPECT_NE(pixel(buffer, 200, 200), test_picture_colour(ball[1]));
}

std::vector<std::uint32_t> banana_drawn_with_spin(float spin) {
  clear_bitmap(buffer);
  bnanas = true;
  b[0] = Ball{100, 100, 0, 0, spin};
  draw_balls();
  std::vector<std::uint32_t> words;
  for (int y = 70; y < 130; ++y)
    for (int x = 70; x < 130; ++x) words.push_back(pixel(buffer, x, y));
  return words;
}

TEST_F(BallsTest, OnlyTheWholeTurnsOfSpinModulo256TurnTheBanana) {
  struct Case {
    float spin, same_as;
  };
  const Case cases[] = {
      {300.5f, 44},
      {-300.7f, 212},
      {-44.2f, 212},
      {256, 0},
      {-256, 0},
      {44.9f, 44},
      // Far beyond the int range: every float there is a multiple of 256.
      {3e9f, 0},
      {-3e9f, 0},
      {1e38f, 0},
      {-1e38f, 0},
  };
  ASSERT_NE(banana_drawn_with_spin(44), banana_drawn_with_spin(0)) << "a turn must show";
  for (const Case &c : cases)
    EXPECT_EQ(banana_drawn_with_spin(c.spin), banana_drawn_with_spin(c.same_as)) << c.spin;
}

// --- Catching and scoring -------------------------------------------------

TEST_F(BallsTest, ACatchScoresByPolarityAndBallCount) {
  struct Case {
    int day, balls;
    bool evil;
    int change;
  };
  const Case cases[] = {
      {1, 15, false, +16}, {1, 15, true, -4},  {8, 50, false, +8},
      {8, 50, true, -2},   {9, 55, false, +4}, {9, 55, true, -1},
  };
  for (const Case &c : cases) {
    field(c.balls);
    evil_balls = c.evil;
    score = 10;
    played_samples.clear();
    b[0] = Ball{272, 240, 0, 0, 0};  // on player 0
    update_balls_shown();
    EXPECT_EQ(score, 10 + c.change) << "day " << c.day << (c.evil ? " evil" : " good");
    ASSERT_EQ(played_samples.size(), 1u);
    EXPECT_EQ(played_samples[0].sample, c.evil ? buzz2 : buzz1);
  }
}

TEST_F(BallsTest, ACatchFlashesFourRingsAndBuzzes) {
  const std::vector<int> r = draws(1, catch_draws);
  game_srand(1);
  b[0] = Ball{272.9f, 240.9f, 0, 0, 0};
  update_balls_shown();
  // Ring j has radius 2 j^2 + 16 plus a random 0 ... 4, centred on the
  // truncated place of the ball.
  for (int j = 0; j < 4; ++j) {
    const int radius = 2 * j * j + r[j] % 5 + 16;
    EXPECT_EQ(pixel(buffer, 272 + radius, 240), static_cast<std::uint32_t>(white)) << "ring " << j;
    EXPECT_EQ(pixel(buffer, 272, 240 - radius), static_cast<std::uint32_t>(white)) << "ring " << j;
  }
  ASSERT_EQ(played_samples.size(), 1u);
  EXPECT_EQ(played_samples[0].sample, buzz1);
  EXPECT_EQ(played_samples[0].frequency, 1000 - r[4] % 300);
  EXPECT_EQ(played_samples[0].volume, 255 - r[5] % 128);
  EXPECT_EQ(played_samples[0].pan, 128);
  EXPECT_EQ(played_samples[0].loop, 0);
}

TEST_F(BallsTest, ACaughtBallIsPutBackBeforeItMovesWithoutAStreak) {
  const std::vector<int> r = draws(1, catch_draws + 2);
  ASSERT_NE(r[catch_draws] % 640, 0);
  ASSERT_NE(r[catch_draws + 1] % 480, 0);
  game_srand(1);
  b[0] = Ball{272, 240, 5, 5, 0};
  update_balls_shown();
  EXPECT_EQ(b[0].x, static_cast<float>(r[catch_draws] % 640));
  EXPECT_EQ(b[0].y, static_cast<float>(r[catch_draws + 1] % 480));
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 640; ++x) ASSERT_FALSE(grey_at(x, y)) << x << "," << y;
}

TEST_F(BallsTest, TheCatchTestUsesThePlaceAtTheStartOfTheTick) {
  struct Case {
    float dx, vx;  // offset from player 0 at the start, velocity
    bool caught;
  };
  const Case cases[] = {{25, -10, false}, {15, 10, true}, {-19.9f, 0, true}, {-20, 0, false}};
  for (const Case &c : cases) {
    score = 0;
    b[0] = Ball{272 + c.dx, 240, c.vx, 0, 0};
    update_balls_shown();
    EXPECT_EQ(score, c.caught ? 16 : 0) << c.dx << " moving " << c.vx;
  }
}

TEST_F(BallsTest, ABallInBothCatchBoxesIsCaughtOnce) {
  p[1] = p[0];
  b[0] = Ball{272, 240, 0, 0, 0};
  update_balls_shown();
  EXPECT_EQ(score, 16);
  EXPECT_EQ(played_samples.size(), 1u);
}

TEST_F(BallsTest, TheCatchBoxIsTheEvilPicturesSizeInBothPolarities) {
  destroy_bitmap(ball[0]);
  ball[0] = create_bitmap(30, 10);
  clear_bitmap(ball[0]);
  struct Case {
    float dx, dy;
    bool caught;
  };
  const Case cases[] = {
      {29.9f, 0, true}, {30, 0, false},   {-29.9f, 9.9f, true}, {0, 10, false},
      {0, -10, false},  {20.5f, 0, true}, {-30.5f, 0, false},   {0, -9.9f, true},
  };
  for (bool evil : {false, true}) {
    for (const Case &c : cases) {
      evil_balls = evil;
      score = 0;
      b[0] = Ball{272 + c.dx, 240 + c.dy, 0, 0, 0};
      update_balls_shown();
      EXPECT_EQ(score != 0, c.caught) << c.dx << "," << c.dy << (evil ? " evil" : " good");
    }
  }
}

// --- Edges ----------------------------------------------------------------

TEST_F(BallsTest, ABallAtOrBeyondAnEdgeIsPutBackWithAStreak) {
  struct Case {
    float x, y, vx, vy;
    bool respawned;
  };
  const Case cases[] = {
      {0.5f, 200, -0.5f, 0, true}, {0.5f, 200, -0.25f, 0, false}, {1, 200, -5, 0, true},
      {300, 0.5f, 0, -0.5f, true}, {300, 0.5f, 0, -0.25f, false}, {639, 200, 1, 0, true},
      {639, 200, 0.5f, 0, false},  {300, 479, 0, 1, true},        {300, 479, 0, 0.75f, false},
      {300, 470, 0, 25, true},
  };
  for (const Case &c : cases) {
    clear_bitmap(buffer);
    const std::vector<int> r = draws(3, 2);
    game_srand(3);
    b[0] = Ball{c.x, c.y, c.vx, c.vy, 0};
    const float moved_x = c.x + c.vx, moved_y = c.y + c.vy;
    update_balls_shown();
    if (c.respawned) {
      EXPECT_EQ(b[0].x, static_cast<float>(r[0] % 640)) << c.x << "," << c.y;
      EXPECT_EQ(b[0].y, static_cast<float>(r[1] % 480)) << c.x << "," << c.y;
      EXPECT_TRUE(grey_at(r[0] % 640, r[1] % 480));
      const int old_x = static_cast<int>(moved_x), old_y = static_cast<int>(moved_y);
      if (old_x >= 0 && old_x < 640 && old_y >= 0 && old_y < 480) {
        EXPECT_TRUE(grey_at(old_x, old_y)) << "streak back to " << old_x << "," << old_y;
      }
    } else {
      EXPECT_EQ(b[0].x, moved_x);
      EXPECT_EQ(b[0].y, moved_y);
      EXPECT_EQ(lit_pixels(), 0);
    }
  }
}

TEST_F(BallsTest, APlaceOnCoordinateZeroIsPutBackOnceMore) {
  // A new day put the ball on x = 0: the first tick moves it on, with a streak.
  {
    const std::vector<int> r = draws(1, 2);
    game_srand(1);
    b[0] = Ball{0, 200, 0, 0, 0};
    update_balls_shown();
    EXPECT_EQ(b[0].x, static_cast<float>(r[0] % 640));
    EXPECT_EQ(b[0].y, static_cast<float>(r[1] % 480));
    EXPECT_TRUE(grey_at(0, 200));
  }
  // The x <= 0 test puts it on y = 0; the y <= 0 test that follows sees that.
  {
    clear_bitmap(buffer);
    const unsigned seed = seed_with_zero_at(1, 480);
    const std::vector<int> r = draws(seed, 4);
    game_srand(seed);
    b[0] = Ball{0.5f, 200, -1, 0, 0};
    update_balls_shown();
    EXPECT_EQ(b[0].x, static_cast<float>(r[2] % 640)) << "seed " << seed;
    EXPECT_EQ(b[0].y, static_cast<float>(r[3] % 480)) << "seed " << seed;
    EXPECT_TRUE(grey_at(r[0] % 640, 0)) << "streak from the second place back to the first";
  }
  // The tests already passed do not look again: put on y = 0 by the right-edge
  // test, or on x = 0 by the top-edge test, the ball stays there this tick.
  {
    struct Case {
      Ball leaving;
      int zero_draw;  // 0: x, 1: y
    };
    for (const Case c : {Case{{639, 200, 1, 0, 0}, 1}, Case{{300, 0.5f, 0, -1, 0}, 0}}) {
      clear_bitmap(buffer);
      const unsigned seed = seed_with_zero_at(c.zero_draw, c.zero_draw == 0 ? 640 : 480);
      const std::vector<int> r = draws(seed, 2);
      game_srand(seed);
      b[0] = c.leaving;
      update_balls_shown();
      EXPECT_EQ(b[0].x, static_cast<float>(r[0] % 640)) << "seed " << seed;
      EXPECT_EQ(b[0].y, static_cast<float>(r[1] % 480)) << "seed " << seed;
      EXPECT_EQ(c.zero_draw == 0 ? b[0].x : b[0].y, 0.0f);
    }
  }
  // A caught ball put on x = 0 is put back again, this time with a streak.
  for (int axis : {0, 1}) {
    clear_bitmap(buffer);
    const unsigned seed = seed_with_zero_at(catch_draws + axis, axis == 0 ? 640 : 480);
    const std::vector<int> r = draws(seed, catch_draws + 4);
    game_srand(seed);
    score = 0;
    b[0] = Ball{272, 240, 0, 0, 0};
    update_balls_shown();
    EXPECT_EQ(score, 16);
    EXPECT_EQ(b[0].x, static_cast<float>(r[catch_draws + 2] % 640)) << "seed " << seed;
    EXPECT_EQ(b[0].y, static_cast<float>(r[catch_draws + 3] % 480)) << "seed " << seed;
    EXPECT_TRUE(grey_at(r[catch_draws] % 640, r[catch_draws + 1] % 480)) << "seed " << seed;
  }
}

// --- Near flags, forces, spin ---------------------------------------------

TEST_F(BallsTest, AMagnetIsNearOnlyWithinFortyNinePixelsOnBothAxes) {
  struct Case {
    float dx, dy;
    bool near;
  };
  const Case cases[] = {
      {49, 0, true},   {49.9f, 0, true}, {50, 0, false},         {-49.9f, 0, true},
      {-50, 0, false}, {0, 49.5f, true}, {0, -50, false},        {49, -49, true},
      {49, 50, false}, {-50, 49, false}, {-49.9f, -49.9f, true},
  };
  p[0] = Player{320, 240, 0, 0, false};
  p[1] = Player{out_of_reach, out_of_reach, 0, 0, false};
  for (const Case &c : cases) {
    p[0].near = false;
    b[0] = Ball{320 + c.dx, 240 + c.dy, 0, 0, 0};
    update_balls_shown();
    EXPECT_EQ(p[0].near, c.near) << c.dx << "," << c.dy;
    EXPECT_FALSE(p[1].near);
  }
  // Set only, never cleared here.
  p[0].near = true;
  b[0] = Ball{600, 60, 0, 0, 0};
  update_balls_shown();
  EXPECT_TRUE(p[0].near);
}

TEST_F(BallsTest, GoodBallsArePushedAwayAndEvilBallsPulledInHalfAsHardOnOneSide) {
  struct Case {
    bool evil;
    float dx, dy;  // ball from magnet
    double share;  // 1 or 0.5 of G k / distance
  };
  // Good: full strength level with or right of the magnet, half left of it.
  // Evil: full left of it, half level with or right of it.
  const Case cases[] = {
      {false, 100, 0, 1},  {false, -100, 0, 0.5},  {false, 0, 100, 1},  {false, 0, -100, 1},
      {false, 60, 80, 1},  {false, -60, -80, 0.5}, {false, 30, -40, 1}, {true, -100, 0, 1},
      {true, 100, 0, 0.5}, {true, 0, 100, 0.5},    {true, -60, 80, 1},  {true, 60, -80, 0.5},
      {true, -30, -40, 1},
  };
  p[0] = Player{320, 240, 0, 0, false};
  p[1] = Player{out_of_reach, out_of_reach, 0, 0, false};
  for (const Case &c : cases) {
    evil_balls = c.evil;
    b[0] = Ball{320 + c.dx, 240 + c.dy, 0, 0, 0};
    update_balls_shown();
    const double dist = std::hypot(c.dx, c.dy);
    const double k = (c.evil ? 0.6 : 0.4) * 0.06;
    const double towards_ball = c.evil ? -1 : 1;
    const double strength = towards_ball * c.share * G * k / dist;
    EXPECT_NEAR(b[0].vx, strength * c.dx / dist, 1e-6) << c.dx << "," << c.dy << " evil " << c.evil;
    EXPECT_NEAR(b[0].vy, strength * c.dy / dist, 1e-6) << c.dx << "," << c.dy << " evil " << c.evil;
  }
  // The design's own example: day 1, good, 100 pixels right: about 0.24.
  evil_balls = false;
  b[0] = Ball{420, 240, 0, 0, 0};
  update_balls_shown();
  EXPECT_NEAR(b[0].vx, 0.24, 0.001);
}

TEST_F(BallsTest, TheForcesReplaceTheVelocityAndBothMagnetsAddUp) {
  p[0] = Player{200, 240, 0, 0, false};
  p[1] = Player{440, 240, 0, 0, false};
  // Starts 0.5 short of the middle and moves onto it: the magnets' pushes,
  // one full from the left magnet and one half from the right, are all that
  // is left of the velocity.
  b[0] = Ball{319.5f, 240, 0.5f, 0, 0};
  update_balls_shown();
  const double push = G * 0.4 * 0.06 / 120;
  EXPECT_NEAR(b[0].vx, push - 0.5 * push, 1e-6);
  EXPECT_EQ(b[0].vy, 0.0f);
}

TEST_F(BallsTest, ABallOnAMagnetsCentreGetsNoForceFromThatMagnet) {
  struct Case {
    bool evil;
    float second_x;  // player 1; player 0 is where the ball lands
    double vx;       // from player 1 alone
  };
  const double half_push = 0.5 * G * 0.4 * 0.06 / 96;
  const double half_pull = 0.5 * G * 0.6 * 0.06 / 96;
  const Case cases[] = {
      {false, 368, -half_push},  // left of player 1: pushed left at half strength
      {true, 176, -half_pull},   // right of player 1: pulled left at half strength
      {false, 272, 0},           // on both centres
      {true, 272, 0},
  };
  for (const Case &c : cases) {
    evil_balls = c.evil;
    p[0] = Player{272, 240, 0, 0, false};
    p[1] = Player{c.second_x, 240, 0, 0, false};
    b[0] = Ball{242, 210, 30, 30, 5};  // outside the catch box, lands on player 0
    update_balls_shown();
    ASSERT_EQ(b[0].x, 272.0f);
    ASSERT_EQ(b[0].y, 240.0f);
    EXPECT_TRUE(std::isfinite(b[0].vx) && std::isfinite(b[0].vy) && std::isfinite(b[0].spin));
    EXPECT_NEAR(b[0].vx, c.vx, 1e-6) << c.second_x;
    EXPECT_EQ(b[0].vy, 0.0f) << c.second_x;
  }
}

TEST_F(BallsTest, SpinGrowsAboveTheDiagonalAndShrinksBelowIt) {
  struct Case {
    float x, y;
    double change;  // ((320 - x) + 240 - y) x 0.017857
  };
  const Case cases[] = {{100, 100, 360 * 0.017857},
                        {500, 400, -340 * 0.017857},
                        {320, 240, 0},
                        {600, 10, -50 * 0.017857}};
  for (const Case &c : cases) {
    b[0] = Ball{c.x, c.y, 0, 0, 5};
    update_balls_shown();
    EXPECT_FLOAT_EQ(b[0].spin, 5 + c.change) << c.x << "," << c.y;
  }
  // Not reset by a respawn: it goes on from the new place.
  const std::vector<int> r = draws(1, 2);
  game_srand(1);
  b[0] = Ball{0, 200, 0, 0, 1000};
  update_balls_shown();
  const double change = ((320 - r[0] % 640) + 240 - r[1] % 480) * 0.017857;
  EXPECT_FLOAT_EQ(b[0].spin, 1000 + change);
}

}  // namespace

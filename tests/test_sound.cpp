// The synthesised effects: their values, the fast smoothing against the
// plain one, the playback table, and start-up without a sound device.
#include "game_fixture.h"
#include "rules/random.h"
#include "sound/samples.h"
#include "sound/synthesis.h"

#include <climits>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace {

using Values = std::vector<unsigned short>;

struct EffectCase {
  const char *name;
  int length;
  void (*values)(std::span<unsigned short>);
  SmoothingPasses passes;
};

const EffectCase effects[] = {
    {"buzz1", buzz_length, buzz1_values, buzz1_passes},
    {"buzz2", buzz_length, buzz2_values, buzz2_passes},
    {"pole_change", pole_change_length, pole_change_values, pole_change_passes},
};

Values unsmoothed(const EffectCase &effect) {
  Values e(effect.length);
  effect.values(e);
  return e;
}

// The values worked out by hand (sine and cosine from a calculator).
TEST(SoundValues, FormulasFoldToSixteenBits) {
  // sin(0) = 0 in both formulas that start a sample.
  EXPECT_EQ(buzz1_value(0), 0);
  EXPECT_EQ(pole_change_value(0), 0);
  // sin(10^6 * 2.032312e-7) * 500000 = 100917.7; 100917 - 65536.
  EXPECT_EQ(buzz1_value(1000), 35381);
  // sin(9e6 * 2.032312e-7) * 500000 = 483414.9; 483414 - 7 * 65536.
  EXPECT_EQ(buzz1_value(3000), 24662);
  // -193353.x folds by its magnitude: 193353 - 2 * 65536.
  EXPECT_EQ(buzz1_value(19999), 62281);
  // sin(~0) + cos(~0) + tan(120) = 1.713: 1 * 1855217 mod 65536.
  EXPECT_EQ(buzz2_value(1), 20209);
  // Near a pole of the tangent the sum is -13729.5: 13729 * 1855217 mod 65536.
  EXPECT_EQ(buzz2_value(930), 35473);
  // sin(10.1) * sin(-9.337) * 300000 = 16439.x, below 65536.
  EXPECT_EQ(pole_change_value(1000), 16439);
  // 241037.x - 3 * 65536.
  EXPECT_EQ(pole_change_value(12345), 44429);
}

TEST(SoundValues, Buzz2SumOutsideThe32BitRangeCountsAsZero) {
  const double inf = std::numeric_limits<double>::infinity();
  const struct {
    double sum;
    int whole;
  } cases[] = {
      {1.713, 1},
      {-13729.52, -13729},
      {2147483647.9, INT_MAX},
      {-2147483648.9, INT_MIN},
      {2147483648.0, 0},
      {-2147483649.0, 0},
      {1e300, 0},
      {inf, 0},
      {-inf, 0},
      {std::nan(""), 0},
  };
  for (const auto &c : cases) EXPECT_EQ(buzz2_whole(c.sum), c.whole) << c.sum;

  const struct {
    int v;
    unsigned short folded;
  } folds[] = {
      {0, 0},          {1, 20209},       {-1, 20209},
      {-13729, 35473}, {INT_MAX, 45327},  // (2^31 - 1) * 1855217 = -1855217 mod 65536
      {INT_MIN, 0},                       // 2^31 is a multiple of 65536
  };
  for (const auto &f : folds) EXPECT_EQ(buzz2_fold(f.v), f.folded) << f.v;
}

TEST(SoundValues, Buzz2IsStoredBackToFront) {
  Values e(buzz_length, 7);
  buzz2_values(e);
  EXPECT_EQ(e[0], 0);  // not reached by the fill; chosen as 0
  EXPECT_EQ(e[buzz_length - 1], buzz2_value(1));
  EXPECT_EQ(e[buzz_length - 930], buzz2_value(930));
  EXPECT_EQ(e[1], buzz2_value(buzz_length - 1));
}

TEST(SoundSmoothing, PassAveragesWithTheRewrittenValueRoundingDown) {
  const struct {
    int start;
    Values after;
  } cases[] = {
      {0, {10, 6, 7, 4}},  // S(0) begins at 1; (3 + 10) / 2 = 6.5 rounds down
      {1, {10, 6, 7, 4}}, {2, {10, 3, 5, 3}},
      {3, {10, 3, 8, 4}}, {4, {10, 3, 8, 1}},  // at the end: nothing
      {9, {10, 3, 8, 1}},                      // past the end: nothing
  };
  for (const auto &c : cases) {
    Values e{10, 3, 8, 1};
    smoothing_pass(e, c.start);
    EXPECT_EQ(e, c.after) << "start " << c.start;
  }
  // The largest values do not overflow.
  Values loud{65535, 65535, 65534};
  smoothing_pass(loud, 0);
  EXPECT_EQ(loud, (Values{65535, 65535, 65534}));
}

TEST(SoundSmoothing, PassesStartingPastTheEndChangeNothing) {
  // buzz1's passes 7 to 9 start at 21000, 24000 and 27000, past its 20000 values.
  Values all = unsmoothed(effects[0]), first_six = all;
  smooth_straightforward(all, buzz1_passes);
  smooth_straightforward(first_six, {3000, 3000, 6});
  EXPECT_EQ(all, first_six);

  for (const SmoothingPasses passes : {SmoothingPasses{20000, 1000, 5}, {25000, 0, 40}}) {
    const Values before = unsmoothed(effects[0]);
    Values plain = before, fast = before;
    smooth_straightforward(plain, passes);
    smooth(fast, passes);
    EXPECT_EQ(plain, before);
    EXPECT_EQ(fast, before);
  }
}

TEST(SoundSmoothing, Buzz1KeepsItsFirst3000ValuesUnsmoothed) {
  Values e = unsmoothed(effects[0]);
  smooth(e, buzz1_passes);
  for (int n = 0; n < 3000; ++n) ASSERT_EQ(e[n], buzz1_value(n)) << n;
  // Only the first pass reaches value 3000 before the next starts at 6000.
  EXPECT_EQ(e[3000], (buzz1_value(3000) + buzz1_value(2999)) / 2);
}

TEST(SoundSmoothing, PoleChangeBeginsWithZero) {
  Values e = unsmoothed(effects[2]);
  smooth(e, pole_change_passes);
  EXPECT_EQ(e[0], 0);
  // Only the first pass, S(0), starts before value 1000.
  EXPECT_EQ(e[1], pole_change_value(1) / 2);
}

TEST(SoundSmoothing, FastScheduleEqualsPassAfterPassOnAllThreeEffects) {
  for (const EffectCase &effect : effects) {
    Values plain = unsmoothed(effect), fast = plain;
    const Values before = plain;
    smooth_straightforward(plain, effect.passes);
    smooth(fast, effect.passes);
    EXPECT_NE(plain, before) << effect.name;
    EXPECT_EQ(fast, plain) << effect.name;
  }
}

TEST(SoundSmoothing, FastScheduleEqualsPassAfterPassOnOtherSchedules) {
  // Short arrays, blocks of passes that do not fill up, starts that repeat,
  // start at 0 or lie beyond the end, and the extreme values.
  const struct {
    int length;
    SmoothingPasses passes;
  } cases[] = {
      {1, {0, 1, 5}},       {2, {0, 0, 3}},      {5, {0, 1, 40}},        {33, {1, 1, 33}},
      {100, {0, 0, 70}},    {100, {3, 7, 31}},   {500, {10, 3, 32}},     {1000, {999, 1, 65}},
      {1000, {0, 40, 100}}, {4000, {7, 13, 97}}, {3000, {2000, 500, 9}}, {64, {63, 1, 1}},
  };
  std::mt19937 gen(5);
  for (const auto &c : cases) {
    for (const bool extremes : {false, true}) {
      Values plain(c.length);
      for (unsigned short &v : plain)
        v = extremes ? (gen() % 2 ? 65535 : 0) : static_cast<unsigned short>(gen());
      Values fast = plain;
      smooth_straightforward(plain, c.passes);
      smooth(fast, c.passes);
      EXPECT_EQ(fast, plain) << "length " << c.length << ", passes " << c.passes.first << " + "
                             << c.passes.spacing << " k, " << c.passes.count;
    }
  }
}

class SoundTest : public GameTest {};

TEST_F(SoundTest, EachEventPlaysItsRowOfThePlaybackTable) {
  record_sounds();
  const struct {
    Effect effect;
    SAMPLE *sample;
    bool buzz;  // random volume and frequency
    int volume, frequency;
  } rows[] = {
      {Effect::good_catch, buzz1, true, 0, 0},
      {Effect::evil_catch, buzz2, true, 0, 0},
      {Effect::poles_flip, pole_change, false, 255, 1000},
      {Effect::next_day, pole_change, false, 255, 2000},
      {Effect::game_over, pole_change, false, 255, 500},
  };
  for (const auto &row : rows) {
    for (const unsigned seed : {1u, 2u, 977u}) {
      game_srand(seed);
      const int first = game_rand(), second = game_rand(), third = game_rand();
      game_srand(seed);
      played_samples.clear();
      play_effect(row.effect);
      ASSERT_EQ(played_samples.size(), 1u);
      const PlayedSample &call = played_samples[0];
      EXPECT_EQ(call.sample, row.sample);
      EXPECT_EQ(call.pan, 128);
      EXPECT_EQ(call.loop, 0);
      if (row.buzz) {
        // The frequency's number is drawn first.
        EXPECT_EQ(call.frequency, 1000 - first % 300) << "seed " << seed;
        EXPECT_EQ(call.volume, 255 - second % 128) << "seed " << seed;
        EXPECT_EQ(game_rand(), third) << "a buzz draws two numbers";
      } else {
        EXPECT_EQ(call.frequency, row.frequency);
        EXPECT_EQ(call.volume, row.volume);
        EXPECT_EQ(game_rand(), first) << "a fixed row draws no number";
      }
    }
  }
}

TEST_F(SoundTest, StartUpWithoutASoundDeviceSynthesisesAllThree) {
  // The fixture's Allegro has no sound driver installed.
  generate_samples();
  const struct {
    SAMPLE *sample;
    const EffectCase &effect;
    int priority;
  } made[] = {{buzz1, effects[0], 128}, {buzz2, effects[1], 128}, {pole_change, effects[2], 255}};
  for (const auto &m : made) {
    ASSERT_NE(m.sample, nullptr) << m.effect.name;
    EXPECT_EQ(m.sample->bits, 16);
    EXPECT_EQ(m.sample->stereo, 0);
    EXPECT_EQ(m.sample->freq, 44000);
    EXPECT_EQ(static_cast<int>(m.sample->len), m.effect.length);
    EXPECT_EQ(m.sample->priority, m.priority);
    Values expected = unsmoothed(m.effect);
    smooth_straightforward(expected, m.effect.passes);
    const auto *data = static_cast<const unsigned short *>(m.sample->data);
    EXPECT_EQ(Values(data, data + m.effect.length), expected) << m.effect.name;
  }
  EXPECT_TRUE(buzz1 != buzz2 && buzz2 != pole_change && buzz1 != pole_change);

  // Playing through Allegro with no driver is silent and harmless.
  play_effect(Effect::good_catch);
  play_effect(Effect::game_over);

  for (SAMPLE *sample : {buzz1, buzz2, pole_change}) destroy_sample(sample);
}

}  // namespace

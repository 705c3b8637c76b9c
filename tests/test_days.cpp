// The rules over the whole game: new days with their card, pole changes,
// bananas, game over and the pace factor.
#include "field/balls.h"
#include "game_fixture.h"
#include "pictures/canvas.h"
#include "presentation/frame.h"
#include "rules/ball_motion.h"
#include "rules/balls.h"
#include "rules/days.h"
#include "rules/random.h"
#include "sound/samples.h"

#include <atomic>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdint>
#include <thread>
#include <vector>

namespace {

// Stands in for the 1 Hz timer while a day card waits on the beat: advances
// seconds every millisecond for as long as it lives.
class Beat {
 public:
  // Starts the thread at once; it bumps seconds once a millisecond until stop_ is set. A test that
  // needs the beat to move keeps a Beat alive across the call that waits on it.
  Beat()
      : thread_([this] {
          while (!stop_) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            ++seconds;
          }
        }) {}
  // Sets the flag, then joins, so no thread touches seconds once the Beat is gone. One more
  // increment can still land if the flag is set during the sleep.
  ~Beat() {
    stop_ = true;
    thread_.join();
  }

 private:
  // Declared before thread_ so that it is initialised before the thread's loop first reads it.
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

class DaysTest : public GameTest {
 protected:
  // Sounds are recorded so that sounds_at can count them. Each test starts from running play and a
  // beat of 1.
  void SetUp() override {
    GameTest::SetUp();
    record_sounds();
    running = true;
    seconds = 1;  // a multiple of no pole change divisor
  }
  // Counts pole_change samples at the given frequency, full volume, centre pan and no loop. The
  // frequency alone tells the next-day, pole-change and game-over sounds apart (see the speeds
  // below).
  static int sounds_at(int frequency) {
    int count = 0;
    for (const PlayedSample &sound : played_samples)
      count += sound.sample == pole_change && sound.frequency == frequency && sound.volume == 255 &&
               sound.pan == 128 && sound.loop == 0;
    return count;
  }
};

// Playback frequencies of the one pole_change sample for the three events.
constexpr int next_day_speed = 2000, pole_change_speed = 1000, game_over_speed = 500;

// --- change_day -----------------------------------------------------------

TEST_F(DaysTest, TheCardStaysUntilTheBeatHasMovedThreeAndIsShown) {
  // Day 6 so that the card shows 7, one digit. Seconds start at 100 so that the beats waited can
  // be read as a difference.
  day = 6;
  seconds = 100;
  int beats = 0;
  {
    Beat beat;
    change_day_shown();
    // Read while the Beat still lives, before its destructor stops it.
    beats = seconds - 100;
  }
  EXPECT_GE(beats, 3);
  EXPECT_EQ(day, 7);
  EXPECT_EQ(sounds_at(next_day_speed), 1);
  EXPECT_EQ(played_samples.size(), 1u);
  // The last card shown: label and the one digit.
  EXPECT_EQ(pixel(screen, 101, 101), test_picture_colour(day_bmp));
  EXPECT_EQ(pixel(screen, 262, 220), test_picture_colour(number[7]));
  EXPECT_EQ(pixel(buffer, 262, 220), test_picture_colour(number[7]));
}

// The table follows balls = 15 + 5 x day_before up to 300, and kameli = 0.06 + 0.01 x day_before;
// for example, day_before 9 gives 60 balls and 0.15.
TEST_F(DaysTest, EachDayBringsMoreBallsAndStrongerMagnetsUpToTheTablesSize) {
  struct Case {
    int day_before;
    int balls;
    float kameli;
  };
  // 300 balls from day 58; days 59 and on would ask for 305 and 310.
  const Case cases[] = {
      {0, 15, 0.06f},   {1, 20, 0.07f},   {4, 35, 0.10f},   {9, 60, 0.15f},   {57, 300, 0.63f},
      {58, 300, 0.64f}, {59, 300, 0.65f}, {60, 300, 0.66f}, {99, 300, 1.05f},
  };
  // One Beat for the whole loop, since every change_day_shown waits on it.
  Beat beat;
  for (const Case &c : cases) {
    day = c.day_before;
    score = 57;
    evil_balls = true;
    // Far positions, speeds and a spin of 42.5 on every ball, so that each check can tell which
    // fields the new day resets.
    for (Ball &ball_entry : b) ball_entry = Ball{1000, 1000, 2, 3, 42.5f};
    // Non-default players so that the reset to x 272 and 368 with zero speed shows.
    p[0] = Player{10, 20, 1, 2, false};
    p[1] = Player{30, 40, 3, 4, false};
    change_day_shown();

    EXPECT_EQ(day, c.day_before + 1);
    EXPECT_EQ(ball_count, c.balls) << "day " << day;
    EXPECT_FLOAT_EQ(time_is_kameli, c.kameli) << "day " << day;
    EXPECT_EQ(score, 0);
    EXPECT_FALSE(evil_balls);
    for (int i = 0; i < max_balls; ++i) {
      const Ball &ball_entry = b[i];
      EXPECT_EQ(ball_entry.spin, 42.5f) << "never reset";
      if (i < ball_count) {
        ASSERT_TRUE(ball_entry.x >= 0 && ball_entry.x < 640 && ball_entry.y >= 0 &&
                    ball_entry.y < 480)
            << "day " << day << " ball " << i;
        ASSERT_EQ(ball_entry.vx, 0.0f);
        ASSERT_EQ(ball_entry.vy, 0.0f);
      } else {
        ASSERT_EQ(ball_entry.x, parked_position) << "day " << day << " ball " << i;
        ASSERT_EQ(ball_entry.y, parked_position);
      }
    }
    EXPECT_EQ(p[0].x, 272.0f);
    EXPECT_EQ(p[1].x, 368.0f);
    EXPECT_EQ(p[0].vx, 0.0f);
    EXPECT_EQ(p[1].vy, 0.0f);
  }
  // Exactly one next-day sound per case.
  EXPECT_EQ(sounds_at(next_day_speed), std::size(cases));
}

// INT_MIN has magnitude 2147483648 and INT_MAX is 2147483647, so both cards show 2, 1, 4.
TEST_F(DaysTest, TheCardShowsAtMostTheFirstThreeDigitsOfTheDaysMagnitude) {
  struct Case {
    int day;
    std::vector<int> digits;
  };
  // Play never makes a day negative; the card still draws only digits.
  const Case cases[] = {
      {7, {7}},  {10, {1, 0}},  {123, {1, 2, 3}},   {1234, {1, 2, 3}},    {0, {0}},
      {-5, {5}}, {-40, {4, 0}}, {-9876, {9, 8, 7}}, {INT_MIN, {2, 1, 4}}, {INT_MAX, {2, 1, 4}}};
  for (const Case &c : cases) {
    // Cleared so that the pixel one past the last digit reads 0 when nothing is drawn there.
    clear_bitmap(buffer);
    day = c.day;
    draw_day();
    EXPECT_EQ(pixel(buffer, 101, 101), test_picture_colour(day_bmp));
    EXPECT_EQ(pixel(buffer, 238, 158), test_picture_colour(day_bmp));
    // Digit pictures 24 x 40 from (250 + 25 i, 200); one past the last is empty.
    const int shown = static_cast<int>(c.digits.size());
    for (int i = 0; i < shown; ++i) {
      EXPECT_EQ(pixel(buffer, 251 + 25 * i, 201), test_picture_colour(number[c.digits[i]]))
          << "day " << c.day << " digit " << i;
      EXPECT_EQ(pixel(buffer, 272 + 25 * i, 238), test_picture_colour(number[c.digits[i]]))
          << "day " << c.day << " digit " << i;
    }
    // Checks the middle of the digit slot after the last shown one.
    EXPECT_EQ(pixel(buffer, 262 + 25 * shown, 220), 0u) << "day " << c.day;
  }
}

// --- update_events --------------------------------------------------------

TEST_F(DaysTest, PolesChangeWhenTheBeatIsAMultipleOfARandomFifteenToTwentyFour) {
  struct Case {
    int beat_in_d;  // seconds as a multiple of d, plus...
    int plus;
    bool evil_before;
    float pace;
    bool change;
  };
  const Case cases[] = {
      {0, 0, false, 0.05f, true},
      {1, 0, false, 0.05f, true},
      {10, 0, true, 0.05f, true},
      {1, 1, false, 0.05f, false},
      {2, 7, true, 0.05f, false},
      {1, 1, false, 0.0f, true},  // a pace factor of 0 makes every product 0
  };
  for (unsigned seed : {1u, 2u, 3u}) {
    for (const Case &c : cases) {
      clear_bitmap(buffer);
      played_samples.clear();
      // Draws d the same way the rules do, 15 to 24, then reseeds so that update_events_shown
      // draws that same d.
      game_srand(seed);
      const int d = game_rand() % 10 + 15;
      game_srand(seed);
      const int beat = c.beat_in_d * d + c.plus;
      seconds = beat;
      evil_balls = c.evil_before;
      time_is_money = c.pace;
      update_events_shown();

      EXPECT_EQ(evil_balls, c.change != c.evil_before) << "seconds " << beat << " d " << d;
      // A pole change resets the beat to 1; otherwise seconds is left alone.
      EXPECT_EQ(seconds, c.change ? 1 : beat);
      EXPECT_EQ(sounds_at(pole_change_speed), c.change ? 1 : 0);
      // The brain, 220 x 170, centred.
      const std::uint32_t brain = c.change ? test_picture_colour(bg) : 0;
      EXPECT_EQ(pixel(buffer, 320, 240), brain);
      EXPECT_EQ(pixel(buffer, 211, 156), brain);
      EXPECT_EQ(pixel(buffer, 428, 323), brain);
    }
  }
}

TEST_F(DaysTest, BallsAreBananasFromAnAbsoluteScoreOfSixty) {
  struct Case {
    int score;
    bool bananas;
  };
  const Case cases[] = {{0, false},   {59, false}, {60, true}, {99, true},
                        {-59, false}, {-60, true}, {-99, true}};
  for (const Case &c : cases) {
    score = c.score;
    // Starts from the opposite value, so the test sees update_events write bnanas both ways.
    bnanas = !c.bananas;
    update_events_shown();
    EXPECT_EQ(bnanas, c.bananas) << "score " << c.score;
  }
}

TEST_F(DaysTest, AScoreOfMinusAHundredEndsTheGameWithTheSlowSweep) {
  struct Case {
    int score;
    bool over;
  };
  for (const Case c : {Case{-99, false}, Case{-100, true}, Case{-150, true}}) {
    played_samples.clear();
    running = true;
    score = c.score;
    update_events_shown();
    EXPECT_EQ(running, !c.over) << "score " << c.score;
    EXPECT_EQ(sounds_at(game_over_speed), c.over ? 1 : 0) << "score " << c.score;
    // Game over plays only the slow sweep, and the score is kept as it was.
    EXPECT_EQ(played_samples.size(), c.over ? 1u : 0u);
    EXPECT_EQ(score, c.score);
  }
}

TEST_F(DaysTest, ThePaceFactorSwingsWithTheFramesOfTheSecond) {
  int draws_of_one = 0;
  for (unsigned seed = 1; seed <= 8; ++seed) {
    // The first draw is skipped and the second taken mod 2 as r. Reseeding before each case lets
    // update_events_shown meet the same r.
    game_srand(seed);
    game_rand();
    const int r = game_rand() % 2;
    draws_of_one += r;
    struct Case {
      int day, frames;
    };
    for (const Case c : {Case{1, 0}, Case{2, 122}, Case{2, 123}, Case{5, 55}}) {
      game_srand(seed);
      day = c.day;
      frame_count = c.frames;
      update_events_shown();
      const float base = 0.05f;
      if (c.frames == 0) {
        // At 0 frames the sine term is 0, so the swing is 1. Then r = 0 gives 1 x 0.008 + 0.05 =
        // 0.058, and r = 1 gives 0.066.
        EXPECT_FLOAT_EQ(time_is_money, r == 0 ? 0.058f : 0.066f);  // (r + 1) x 0.008 + 0.05
      } else if (c.day == 2) {
        // sin(frames x 0.03) x 2 + 1 turns negative after about 122 frames.
        EXPECT_EQ(time_is_money < base, c.frames == 123) << "frames " << c.frames;
      } else {
        // Day 5 from about 55 frames: negative, but only when r = 1.
        EXPECT_EQ(time_is_money < 0, r == 1) << "seed " << seed;
      }
    }
  }
  // Seeds 1 to 8 must draw both values of r, so that each branch of the day-5 check is exercised.
  ASSERT_GT(draws_of_one, 0);
  ASSERT_LT(draws_of_one, 8);
}

TEST_F(DaysTest, ACatchFromNinetySixEndsTheDayInTheSameTick) {
  // No Beat runs here; the seconds of 4 expected below is the starting 1 plus the three beats the
  // card moves.
  show_cards_at_once();
  day = 1;
  ball_count = 15;
  time_is_kameli = 0.06f;
  // The first 15 balls sit at (600, 60), away from both magnets, and the rest are parked.
  for (int i = 0; i < max_balls; ++i)
    b[i] =
        i < ball_count ? Ball{600, 60, 0, 0, 0} : Ball{parked_position, parked_position, 0, 0, 0};
  p[0] = Player{272, 240, 0, 0, false};
  p[1] = Player{368, 240, 0, 0, false};
  // Ball 0 sits on the first magnet, so it is caught: 96 + 16 = 112.
  b[0] = Ball{272, 240, 0, 0, 0};
  score = 96;
  frame_count = 100;
  seconds = 1;

  update_balls_shown();
  ASSERT_EQ(score, 112);
  update_events_shown();

  EXPECT_EQ(day, 2);
  EXPECT_EQ(score, 0);
  EXPECT_FALSE(evil_balls);
  EXPECT_TRUE(running);
  EXPECT_EQ(ball_count, 20);
  EXPECT_EQ(seconds, 4);
  EXPECT_TRUE(bnanas) << "set from 112 before the new day; the next tick follows the score";
  ASSERT_EQ(played_samples.size(), 2u);
  // The catch's buzz comes first, then the next-day sound; no pole change is heard, as the beat
  // starts at 1.
  EXPECT_EQ(played_samples[0].sample, buzz1);
  EXPECT_EQ(sounds_at(next_day_speed), 1);
  // The pace factor already uses day 2: sin(100 x 0.015 x 2) x 2 + 1 = 1.28224,
  // against 1.99750 on day 1.
  const double r0 = 1.28224 * 0.008 + 0.05, r1 = 2 * 1.28224 * 0.008 + 0.05;
  EXPECT_TRUE(std::fabs(time_is_money - r0) < 1e-5 || std::fabs(time_is_money - r1) < 1e-5)
      << time_is_money;
}

}  // namespace

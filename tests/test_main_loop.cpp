// The phases: title screen, tick loop, game-over countdown, and a whole
// session played through run_game with the clock and keys driven by a test
// thread.
#include "game/main_loop.h"
#include "game_fixture.h"
#include "pacing/pacing.h"
#include "pictures/canvas.h"
#include "rules/days.h"
#include "sound/samples.h"

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace {

class MainLoopTest : public GameTest {};

TEST_F(MainLoopTest, CountdownHoldsDayAtZeroAndReturnsToTheTitleAfter240Ticks) {
  struct Case {
    int pending, countdown;
    bool stays;  // still in the countdown afterwards
    int pending_after, countdown_after;
  };
  const Case cases[] = {
      // The 240th tick returns at once and is not taken off speed_count.
      {300, game_over_ticks, false, 61, 0},
      {100, game_over_ticks, true, 0, 140},
      {239, game_over_ticks, true, 0, 1},
      {240, game_over_ticks, false, 1, 0},
      {5, 1, false, 5, 0},
  };
  for (const Case &c : cases) {
    running = false;
    day = 7;
    speed_count = c.pending;
    int countdown = c.countdown;
    EXPECT_EQ(run_pending_ticks(countdown), c.stays) << c.pending;
    EXPECT_EQ(speed_count, c.pending_after) << c.pending;
    EXPECT_EQ(countdown, c.countdown_after) << c.pending;
    EXPECT_EQ(day, 0);
  }
}

TEST_F(MainLoopTest, EscInTheCountdownQuits) {
  running = false;
  key[KEY_ESC] = 1;
  speed_count = 3;
  int countdown = game_over_ticks;
  EXPECT_TRUE(run_pending_ticks(countdown));
  EXPECT_TRUE(quit);
}

TEST_F(MainLoopTest, GameOverCountsDownToTheTitleAndTheNextGameStartsAtDayOne) {
  record_sounds();
  show_cards_at_once();

  // A game on day 3 reaches -100 in its next tick.
  running = true;
  day = 2;
  change_day_shown();
  ASSERT_EQ(day, 3);
  score = -100;
  speed_count = 1;
  int countdown = game_over_ticks;
  EXPECT_TRUE(run_pending_ticks(countdown));
  EXPECT_FALSE(running);

  // Four seconds of red slide, then the title.
  speed_count = 1000;
  EXPECT_FALSE(run_pending_ticks(countdown));
  EXPECT_EQ(day, 0);
  EXPECT_EQ(speed_count, 1000 - (game_over_ticks - 1));

  key[KEY_ENTER] = 1;
  title_phase();
  EXPECT_TRUE(running);
  change_day_shown();
  EXPECT_EQ(day, 1);
  EXPECT_EQ(score, 0);
  EXPECT_EQ(ball_count, 15);
}

TEST_F(MainLoopTest, PlayTicksRunUntilNoneArePending) {
  running = true;
  speed_count = 12;
  int countdown = game_over_ticks;
  EXPECT_TRUE(run_pending_ticks(countdown));
  EXPECT_EQ(speed_count, 0);
  EXPECT_EQ(countdown, game_over_ticks);
}

TEST_F(MainLoopTest, CountdownFrameSlidesRedAndShowsIt) {
  running = false;
  clear_bitmap(buffer);
  hline(buffer, 0, 479, 639, 0xFFFFFF);
  draw_frame();
  EXPECT_EQ(pixel(buffer, 100, 0), 127u << 16);
  EXPECT_EQ(pixel(screen, 100, 0), 127u << 16);
}

TEST_F(MainLoopTest, TitleKeysSetTheirFlagsAfterOneMoreTitleFrame) {
  struct Case {
    bool enter, esc;
  };
  for (const Case c : {Case{true, false}, Case{false, true}, Case{true, true}}) {
    reset_game_state();
    clear_bitmap(buffer);
    key[KEY_ENTER] = c.enter;
    key[KEY_ESC] = c.esc;
    title_phase();
    EXPECT_EQ(running, c.enter);
    EXPECT_EQ(quit, c.esc);
    // The title is centred with integer halving: top-left (80, 90).
    const std::uint32_t title_colour = test_picture_colour(title);
    EXPECT_EQ(pixel(screen, 81, 91), title_colour);
    EXPECT_EQ(pixel(screen, 79, 91), 0u);
    EXPECT_EQ(speed_count, 0);
  }
}

// Set by the game's thread as it rests, read by the driver's.
std::atomic<bool> seen_running{false}, seen_in_play{false};

// Waits for a flag with a generous bound; false when it never came.
bool seen_within(const std::atomic<bool> &flag) {
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!flag && std::chrono::steady_clock::now() < give_up)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return flag;
}

// Plays run_game on this thread while a driver thread stands in for the
// timers and the player.
class SessionTest : public MainLoopTest {
 protected:
  void SetUp() override {
    MainLoopTest::SetUp();
    record_sounds();
    // The game's own sleep, woken by the driver's ticks.
    seen_running = false;
    seen_in_play = false;
    sleep_until_beat = [](unsigned seen) {
      // What the game is doing, noted on its own thread each time it rests.
      if (running) seen_running = true;
      if (running && day >= 1 && !day_card_showing()) seen_in_play = true;
      timer_beats.wait(seen);
    };
  }
  void TearDown() override {
    driving = false;
    if (driver.joinable()) driver.join();
    MainLoopTest::TearDown();
  }
  // The timers, fast: a tick every millisecond and a beat every two, so a
  // day card ends within milliseconds.
  void keep_time() {
    while (driving) {
      increment_speed_counter();
      if (++beats % 2 == 0) ++seconds;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  int beats = 0;
  std::atomic<bool> driving{true};
  std::thread driver;
};

TEST_F(SessionTest, EscOnTheTitleEndsWithoutADayCard) {
  driver = std::thread([this] { keep_time(); });
  key[KEY_ESC] = 1;
  run_game();
  EXPECT_TRUE(quit);
  EXPECT_FALSE(running);
  EXPECT_EQ(day, 0);
  EXPECT_TRUE(played_samples.empty());
}

TEST_F(SessionTest, EnterAndEscTogetherQuitWithoutADayCard) {
  driver = std::thread([this] { keep_time(); });
  key[KEY_ESC] = 1;
  key[KEY_ENTER] = 1;
  run_game();
  EXPECT_TRUE(quit);
  EXPECT_EQ(day, 0);
  EXPECT_TRUE(played_samples.empty());
}

TEST_F(SessionTest, EnterStartsDayOneAndEscInPlayQuits) {
  std::atomic<bool> finished{false};
  driver = std::thread([this, &finished] {
    std::thread clock([this] { keep_time(); });
    key[KEY_ENTER] = 1;
    // Each key is let go once the game is seen to have acted on it; the
    // bounds only end a failing run.
    EXPECT_TRUE(seen_within(seen_running)) << "ENTER did not start a game";
    key[KEY_ENTER] = 0;
    key[KEY_RIGHT] = 1;
    EXPECT_TRUE(seen_within(seen_in_play)) << "the day card did not give way to play";
    key[KEY_RIGHT] = 0;
    key[KEY_ESC] = 1;
    while (!finished) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    driving = false;
    clock.join();
  });
  run_game();
  finished = true;
  driver.join();

  EXPECT_TRUE(quit);
  EXPECT_GE(day, 1);
  EXPECT_TRUE(running);
  // The day card played the sweep at double speed.
  ASSERT_FALSE(played_samples.empty());
  EXPECT_EQ(played_samples.front().frequency, 2000);
}

}  // namespace

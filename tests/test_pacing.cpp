// Pacing: play draws one frame per batch of ticks and sleeps while none is
// due; the title screen and the day card draw once per beat of their own
// and leave speed_count alone. The sleep is a stand-in that moves a clock
// these tests hold in their hands.
#include "controls/controls.h"
#include "game/main_loop.h"
#include "game_fixture.h"
#include "pacing/pacing.h"
#include "pictures/canvas.h"
#include "rules/days.h"
#include "stop_requests/stop_requests.h"

#include <vector>

namespace {

// What the stand-in sleep does on each call, and what it saw.
struct Clock {
  int rests = 0;
  int tick_every = 0;        // a tick every this many rests (0: never)
  int ticks_per_tick = 1;    // ticks that arrive together (a slow machine)
  int beat_every = 1;        // a screen beat every this many rests (0: never)
  int second_every = 0;      // seconds + 1 every this many rests (0: never)
  int enter_at = 0;          // ENTER goes down at this rest (0: never)
  int esc_at = 0;            // ESC goes down at this rest
  int stop_at = 0;           // a stop request (signal, close button) at this rest
  std::vector<int> shows;    // screen frames shown before each rest
  std::vector<int> pending;  // speed_count at each rest
};
Clock clock_now;

// A sentinel on the screen tells whether a frame was shown since the last
// rest.
constexpr int sentinel = 0x123456;

void stand_in_rest(unsigned int) {
  Clock &c = clock_now;
  ++c.rests;
  c.shows.push_back(getpixel(screen, 5, 5) != sentinel ? 1 : 0);
  putpixel(screen, 5, 5, sentinel);
  c.pending.push_back(speed_count);
  if (c.tick_every && c.rests % c.tick_every == 0) speed_count += c.ticks_per_tick;
  if (c.beat_every && c.rests % c.beat_every == 0) ++screen_beats;
  if (c.second_every && c.rests % c.second_every == 0) ++seconds;
  if (c.rests == c.enter_at) key[KEY_ENTER] = 1;
  if (c.rests == c.esc_at) key[KEY_ESC] = 1;
  if (c.rests == c.stop_at) stop_request = true;
}

class PacingTest : public GameTest {
 protected:
  void SetUp() override {
    GameTest::SetUp();
    record_sounds();
    clock_now = Clock{};
    sleep_until_beat = stand_in_rest;
    putpixel(screen, 5, 5, sentinel);
  }
  // Frames shown after the last rest.
  int shown_since_last_rest() { return getpixel(screen, 5, 5) != sentinel ? 1 : 0; }
};

TEST_F(PacingTest, PlayDrawsOneFrameAfterEachBatchOfTicksAndNoneWithout) {
  struct Case {
    const char *what;
    int pending;     // ticks due before the pass
    int tick_every;  // rests until the next tick arrives
    int rests;       // expected sleeps
  };
  const Case cases[] = {
      {"a tick due: no sleep", 1, 0, 0},
      {"several due: all run, one frame", 4, 0, 0},
      {"none due: sleeps until one is", 0, 16, 16},
      {"none due: a tick one nap away", 0, 1, 1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    clock_now = Clock{};
    clock_now.tick_every = c.tick_every;
    clock_now.beat_every = 0;
    running = true;
    frame_count = 0;
    speed_count = c.pending;
    int countdown = game_over_ticks;
    EXPECT_TRUE(play_pass(countdown));
    EXPECT_EQ(clock_now.rests, c.rests);
    EXPECT_EQ(frame_count, 1);
    EXPECT_EQ(speed_count, 0);
    // Every sleep came while no tick was due.
    for (int pending : clock_now.pending) EXPECT_EQ(pending, 0);
  }
}

TEST_F(PacingTest, ASteadyClockGivesOneFramePerTickAndASlowMachineOneFramePerBatch) {
  struct Case {
    int ticks_per_tick, passes;
  };
  for (const Case c : {Case{1, 120}, Case{3, 40}}) {
    clock_now = Clock{};
    clock_now.tick_every = 16;  // about a 60 Hz tick of 1 ms naps
    clock_now.ticks_per_tick = c.ticks_per_tick;
    clock_now.beat_every = 0;
    putpixel(screen, 5, 5, sentinel);
    running = true;
    frame_count = 0;
    int countdown = game_over_ticks;
    for (int i = 0; i < c.passes; ++i) ASSERT_TRUE(play_pass(countdown));
    EXPECT_EQ(frame_count, c.passes);
    EXPECT_EQ(clock_now.rests, c.passes * 16);
    EXPECT_EQ(speed_count, 0);
    // Exactly one frame after each tick, none while waiting for the next.
    for (std::size_t i = 0; i < clock_now.shows.size(); ++i)
      EXPECT_EQ(clock_now.shows[i], i % 16 == 0 && i > 0 ? 1 : 0) << i;
    EXPECT_EQ(shown_since_last_rest(), 1);
  }
}

TEST_F(PacingTest, TheCountdownIsPacedLikePlay) {
  clock_now.tick_every = 16;
  clock_now.beat_every = 0;
  running = false;
  int countdown = game_over_ticks;
  for (int i = 0; i < 10; ++i) ASSERT_TRUE(play_pass(countdown));
  EXPECT_EQ(countdown, game_over_ticks - 10);
  EXPECT_EQ(clock_now.rests, 160);
  EXPECT_EQ(shown_since_last_rest(), 1);
}

TEST_F(PacingTest, AStopRequestWakesPlayAndDrawsNothing) {
  clock_now.stop_at = 3;
  clock_now.beat_every = 0;
  running = true;
  int countdown = game_over_ticks;
  EXPECT_TRUE(play_pass(countdown));
  EXPECT_TRUE(quit);
  EXPECT_EQ(clock_now.rests, 3);
  EXPECT_EQ(frame_count, 0);
  EXPECT_EQ(shown_since_last_rest(), 0);
}

TEST_F(PacingTest, TheTitleShowsOneFramePerBeatAndLeavesTicksAlone) {
  struct Case {
    const char *what;
    int stale_beats;  // beats that passed before the title began
    int enter_at;
    int shows;  // title frames shown in all
  };
  const Case cases[] = {
      {"fresh", 0, 10, 10},
      // Beats missed are dropped: one frame at once, not fifty.
      {"fifty beats behind", 50, 10, 11},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    reset_game_state();
    clock_now = Clock{};
    clock_now.enter_at = c.enter_at;
    putpixel(screen, 5, 5, sentinel);
    screen_beats = c.stale_beats;
    speed_count = 7;
    title_phase();
    EXPECT_TRUE(running);
    EXPECT_EQ(speed_count, 7);
    EXPECT_EQ(clock_now.rests, c.enter_at);
    int shows = shown_since_last_rest();
    for (int s : clock_now.shows) {
      EXPECT_LE(s, 1);
      shows += s;
    }
    EXPECT_EQ(shows, c.shows);
  }
}

TEST_F(PacingTest, TheDayCardShowsOneFramePerBeatForThreeSecondsAndKeepsItsTicks) {
  clock_now.second_every = 60;
  speed_count = 7;
  seconds = 40;
  change_day(test_rules());
  show_day_card();
  EXPECT_EQ(seconds, 43);
  EXPECT_EQ(clock_now.rests, 180);
  // One card frame after every beat, the first before any.
  for (std::size_t i = 1; i < clock_now.shows.size(); ++i) EXPECT_EQ(clock_now.shows[i], 1) << i;
  EXPECT_EQ(speed_count, 7);
  EXPECT_FALSE(quit);
}

TEST_F(PacingTest, EscOrAStopRequestEndsTheDayCardAtOnce) {
  struct Case {
    const char *what;
    int esc_at, stop_at;
  };
  for (const Case c : {Case{"ESC", 10, 0}, Case{"SIGINT, SIGTERM or close", 0, 10}}) {
    SCOPED_TRACE(c.what);
    reset_game_state();
    clock_now = Clock{};
    clock_now.second_every = 60;
    clock_now.esc_at = c.esc_at;
    clock_now.stop_at = c.stop_at;
    putpixel(screen, 5, 5, sentinel);
    change_day(test_rules());
    show_day_card();
    EXPECT_TRUE(quit);
    EXPECT_EQ(clock_now.rests, 10);
    // Nothing more is drawn once the key or the request is seen.
    EXPECT_EQ(shown_since_last_rest(), 0);
  }
}

TEST_F(PacingTest, AStopRequestEndsTheTitle) {
  clock_now.stop_at = 4;
  title_phase();
  EXPECT_TRUE(quit);
  EXPECT_FALSE(running);
  EXPECT_LE(clock_now.rests, 5);
}

// What the day card saw when a game started: the ticks pending at its
// first rest, before a tick arrived there.
int pending_at_card = -1;

// The keys, and quit once play has begun after the card.
ControlSet keys_then_quit_in_play() {
  if (day_card_showing() && pending_at_card < 0) pending_at_card = clock_now.pending.back();
  ControlSet held = read_controls();
  if (running && !day_card_showing()) held |= control_bit(control_quit);
  return held;
}

TEST_F(PacingTest, AGameStartsWithoutTheTicksThatPiledUpOnTheTitle) {
  // Ten seconds on the title: a tick and a beat per rest, ENTER at the end.
  clock_now.tick_every = 1;
  clock_now.enter_at = 600;
  // The card's three beats pass in three rests; quit in the first batch
  // of play.
  clock_now.second_every = 1;
  control_source = keys_then_quit_in_play;
  run_game();
  EXPECT_EQ(pending_at_card, 0);
  EXPECT_EQ(day, 1);
  EXPECT_EQ(frame_count, 1);
  EXPECT_TRUE(quit);
}

}  // namespace

// Pause: in play and in the game-over countdown the field stands still,
// the ticks of the pause are dropped, the pause line is drawn over the shown
// picture only, and a lost focus pauses with every control released.
#include "controls/controls.h"
#include "field/players.h"
#include "game/main_loop.h"
#include "game_fixture.h"
#include "pacing/pacing.h"
#include "pause/pause.h"
#include "pictures/canvas.h"
#include "rules/players.h"
#include "rules/random.h"
#include "settings/settings.h"

#include <vector>

namespace {

constexpr int ticks_per_pass = 4;

class PauseTest : public GameTest {
 protected:
  void SetUp() override {
    GameTest::SetUp();
    running = true;
    show_cards_at_once();
    record_sounds();
    change_day_shown();
  }

  // One play pass with ticks pending; returns what play_pass returns.
  bool pass(int pending = ticks_per_pass) {
    speed_count = pending;
    return play_pass(countdown_);
  }

  // Taps a key over two passes: down, then up.
  void tap(int code) {
    key[code] = 1;
    pass();
    key[code] = 0;
    pass();
  }

  int countdown_ = game_over_ticks;
};

std::vector<std::uint32_t> pixels_of(BITMAP *bmp) {
  std::vector<std::uint32_t> all;
  for (int y = 0; y < bmp->h; ++y)
    for (int x = 0; x < bmp->w; ++x) all.push_back(pixel(bmp, x, y));
  return all;
}

// Rows of the shown screen that differ from buffer.
int rows_differing_from_buffer() {
  int rows = 0;
  for (int y = 0; y < buffer->h; ++y) {
    for (int x = 0; x < buffer->w; ++x) {
      if (pixel(screen, x, y) != pixel(buffer, x, y)) {
        ++rows;
        break;
      }
    }
  }
  return rows;
}

struct Field {
  float x0, y0, vx0, x1, y1, vx1;
  int score, frames;
  bool operator==(const Field &) const = default;
};
Field field_now() { return {p[0].x, p[0].y, p[0].vx, p[1].x, p[1].y, p[1].vx, score, frame_count}; }

TEST_F(PauseTest, PauseStandsTheFieldStillKeepsBufferAndDropsTheTicks) {
  // A magnet on the move, its key held throughout.
  key[KEY_RIGHT] = 1;
  for (int i = 0; i < 10; ++i) pass();
  key[KEY_P] = 1;
  pass();
  ASSERT_TRUE(paused);
  const Field at_pause = field_now();
  const std::vector<std::uint32_t> buffer_at_pause = pixels_of(buffer);
  for (int i = 0; i < 20; ++i) {
    if (i == 10) key[KEY_P] = 0;  // a held P, then a let-go P: still paused
    EXPECT_TRUE(pass(ticks_per_pass + i));
    EXPECT_EQ(speed_count, 0) << "the pause's ticks are dropped";
    EXPECT_TRUE(paused);
  }
  EXPECT_EQ(field_now(), at_pause);
  EXPECT_EQ(pixels_of(buffer), buffer_at_pause) << "buffer bit for bit";

  // The pause line is on the shown picture only: a band, not the field.
  const int band_rows = rows_differing_from_buffer();
  EXPECT_GT(band_rows, 0);
  EXPECT_LT(band_rows, buffer->h / 10);

  // P again: the game goes on from where it stood.
  key[KEY_P] = 1;
  pass();
  EXPECT_FALSE(paused);
  EXPECT_EQ(speed_count, 0);
  EXPECT_GT(p[0].x, at_pause.x0) << "the magnet moves again";
  EXPECT_EQ(rows_differing_from_buffer(), 0) << "no pause line once going";
}

// The pass on which P is pressed runs none of its ticks, neither the first
// (which sees P) nor the ones pending behind it; the pass that goes on runs
// its ticks again.
TEST_F(PauseTest, TheTickOnWhichPIsPressedDoesNotRun) {
  key[KEY_RIGHT] = 1;
  for (int i = 0; i < 10; ++i) pass();
  for (int pending : {1, ticks_per_pass}) {
    SCOPED_TRACE(pending);
    const Field before = field_now();
    key[KEY_P] = 1;
    pass(pending);
    ASSERT_TRUE(paused);
    EXPECT_EQ(field_now(), before) << "a tick ran on the press of P";
    key[KEY_P] = 0;
    pass(pending);
    key[KEY_P] = 1;
    pass(pending);
    ASSERT_FALSE(paused);
    EXPECT_NE(field_now(), before) << "the tick that goes on runs";
    key[KEY_P] = 0;
    pass();
  }
}

TEST_F(PauseTest, EachSourceOfPauseAndWhatEndsIt) {
  struct Case {
    const char *what;
    bool in_countdown;
    int pause_key;  // 0: a loss of focus
    int end_key;
    bool paused_after, quits;
  };
  const Case cases[] = {
      {"P in play, P goes on", false, KEY_P, KEY_P, false, false},
      {"Pause key in play", false, KEY_PAUSE, KEY_P, false, false},
      {"P in the countdown", true, KEY_P, KEY_P, false, false},
      {"focus lost in play, P goes on", false, 0, KEY_P, false, false},
      {"focus lost in the countdown", true, 0, KEY_P, false, false},
      {"ESC in the pause quits", false, KEY_P, KEY_ESC, true, true},
      {"ENTER does not go on", false, KEY_P, KEY_ENTER, true, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    reset_game_state();
    running = !c.in_countdown;
    countdown_ = game_over_ticks;
    key[KEY_LEFT] = 1;  // both magnets thrust
    key[KEY_D] = 1;
    pass();
    if (c.pause_key != 0) {
      tap(c.pause_key);
    } else {
      lose_focus();
      pass();
      EXPECT_EQ(controls, 0) << "every control released";
    }
    ASSERT_TRUE(paused);
    const Field at_pause = field_now();
    const int countdown_at_pause = countdown_;
    for (int i = 0; i < 5; ++i) pass();
    EXPECT_EQ(field_now(), at_pause);
    EXPECT_EQ(countdown_, countdown_at_pause);

    key[KEY_LEFT] = 0;
    key[KEY_D] = 0;
    tap(c.end_key);
    EXPECT_EQ(paused, c.paused_after);
    EXPECT_EQ(quit, c.quits);
  }
}

TEST_F(PauseTest, AFocusLostBeforeTheGameDoesNotPauseIt) {
  lose_focus();   // on the title, say
  clear_pause();  // the game starts
  pass();
  EXPECT_FALSE(paused);
  EXPECT_EQ(speed_count, 0);
}

TEST_F(PauseTest, ALostFocusWhilePausedNeedsOnePressToGoOn) {
  tap(KEY_P);
  ASSERT_TRUE(paused);
  lose_focus();
  pass();
  EXPECT_TRUE(paused);
  tap(KEY_P);
  EXPECT_FALSE(paused);
}

// The full-screen toggle maps the window anew, and a window manager takes
// the focus away and gives it back: that is no player leaving the game.
TEST_F(PauseTest, AFocusLostRightAfterAModeSetPausesOnlyWhenItStaysAway) {
  struct Case {
    const char *what;
    unsigned beats_to_loss;  // from the end of the mode set
    bool focus_back;
    bool paused_at_once, paused_after_grace;
  };
  const Case cases[] = {
      {"lost and back in the mode set", 0, true, false, false},
      {"lost in the mode set and still away", 0, false, false, true},
      {"lost in the grace, back after it", own_switch_grace_beats - 1, false, false, true},
      {"lost long after the mode set", own_switch_grace_beats, false, true, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    reset_game_state();
    running = true;
    gain_focus();
    watch_focus();  // as at the end of every mode set
    timer_beats += c.beats_to_loss;
    key[KEY_LEFT] = 1;
    pass();
    lose_focus();
    if (c.focus_back) gain_focus();
    pass();
    EXPECT_EQ(paused, c.paused_at_once);
    if (paused) {
      EXPECT_EQ(controls, 0) << "every control released";
    }
    timer_beats += own_switch_grace_beats;
    pass();
    EXPECT_EQ(paused, c.paused_after_grace);
    if (paused && !c.paused_at_once) {
      EXPECT_EQ(controls, 0) << "every control released";
    }
    key[KEY_LEFT] = 0;
    if (paused) tap(KEY_P);
    EXPECT_FALSE(paused) << "P goes on";
  }
}

// The game's 1 Hz clock counts the 60 Hz timer's beats of play: these
// tests move timer_beats by hand, one beat and one tick per pass as on a
// steady clock, and the clock makes its beats from them.
class PauseClockTest : public PauseTest {
 protected:
  // One pass on a steady clock: a timer beat, and a tick due.
  void steady_pass() {
    ++timer_beats;
    pass(1);
  }
  // Pauses the play as the case says: P, or the window's focus lost.
  void pause_by(bool focus) {
    if (focus) {
      lose_focus();
    } else {
      key[KEY_P] = 1;
    }
    steady_pass();
    key[KEY_P] = 0;
  }
  // Goes on with P, in a pass of its own timer beat.
  void go_on() {
    key[KEY_P] = 1;
    steady_pass();
    key[KEY_P] = 0;
  }
  // A pause of so many seconds of the timer's beats, a pass every 4.
  void pause_for(int pause_seconds) {
    for (int i = 0; i < pause_seconds * ticks_per_second / 4; ++i) {
      timer_beats += 4;
      pass(1);
    }
  }
};

TEST_F(PauseClockTest, APauseOfAHundredSecondsLeavesTheClockWhereItStood) {
  constexpr int played_beats = 30;  // half of the second runs before the pause
  for (const bool focus : {false, true}) {
    SCOPED_TRACE(focus ? "the focus lost" : "P pressed");
    reset_game_state();
    running = true;
    change_day_shown();
    seconds = 5;  // no pole change: 5 is no multiple of 15 .. 24
    restart_game_clock();
    for (int i = 0; i < played_beats - 1; ++i) steady_pass();
    pause_by(focus);  // its timer beat is the 30th before the pause
    ASSERT_TRUE(paused);
    ASSERT_EQ(seconds, 5);
    const int frames_at_pause = frame_count;
    ASSERT_GT(frames_at_pause, 0);

    pause_for(100);
    EXPECT_TRUE(paused);
    EXPECT_EQ(seconds, 5) << "no beat in the pause";
    EXPECT_EQ(frame_count, frames_at_pause) << "no beat reset the frame count";
    EXPECT_EQ(due_beats, 0);

    // The pass that goes on falls in the pause; then the interrupted
    // second runs out its remaining 30 beats of play.
    go_on();
    ASSERT_FALSE(paused);
    for (int i = 0; i < ticks_per_second - played_beats - 1; ++i) steady_pass();
    EXPECT_EQ(seconds, 5) << "one beat short of the second";
    steady_pass();
    EXPECT_EQ(seconds, 6) << "the beat at the end of the second";
    EXPECT_EQ(frame_count, 1) << "restarted by the beat, then one frame";
  }
}

// A pass that comes late, the machine busy for a while, counts every beat
// of play that passed: the clock loses no second, and the part of a second
// left over runs on.
TEST_F(PauseClockTest, ALatePassLosesNoSecond) {
  constexpr int played_beats = 30;
  for (const int late : {29, 90, 150, 209}) {
    SCOPED_TRACE(late);
    reset_game_state();
    running = true;
    change_day_shown();
    seconds = 5;  // below 10: no pole change and no brain comes
    restart_game_clock();
    for (int i = 0; i < played_beats; ++i) steady_pass();
    timer_beats += late - 1;
    steady_pass();  // the late pass: `late` beats after the one before
    const int counted = played_beats + late;
    EXPECT_EQ(seconds, 5 + counted / ticks_per_second) << "seconds lost to the late pass";
    for (int i = counted % ticks_per_second; i < ticks_per_second - 1; ++i) steady_pass();
    EXPECT_EQ(seconds, 5 + counted / ticks_per_second) << "one beat short of the next second";
    steady_pass();
    EXPECT_EQ(seconds, 6 + counted / ticks_per_second) << "the next second";
  }
}

// What each play tick leaves of the clock and the poles.
struct ClockTrace {
  int seconds_now, frames;
  bool evil;
  bool operator==(const ClockTrace &) const = default;
};

TEST_F(PauseClockTest, ThePoleChangesComeAsManyTicksOnWithAPauseAsWithout) {
  constexpr int ticks = 25 * ticks_per_second;
  constexpr int pause_after = 7 * ticks_per_second + 25;  // mid-second
  constexpr int pause_seconds = 100;
  auto play = [&](bool with_pause) {
    reset_game_state();
    game_srand(1);
    running = true;
    change_day_shown();
    restart_game_clock();
    std::vector<ClockTrace> trace;
    while (static_cast<int>(trace.size()) < ticks) {
      if (with_pause && static_cast<int>(trace.size()) == pause_after) {
        pause_by(false);  // the tick of this pass is dropped
        EXPECT_TRUE(paused);
        pause_for(pause_seconds);
        go_on();  // this pass runs a tick again
      } else {
        steady_pass();
      }
      trace.push_back({seconds, frame_count, evil_balls});
    }
    return trace;
  };
  const std::vector<ClockTrace> without = play(false);
  const std::vector<ClockTrace> with = play(true);
  int changes_after_pause = 0;
  for (int i = pause_after + 1; i < ticks; ++i)
    changes_after_pause += without[i].evil != without[i - 1].evil;
  ASSERT_GE(changes_after_pause, 2) << "the run shows too few pole changes";
  for (int i = 0; i < ticks; ++i) {
    ASSERT_EQ(with[i], without[i]) << "tick " << i << ": seconds " << with[i].seconds_now
                                   << " against " << without[i].seconds_now;
  }
}

TEST_F(PauseTest, ThePauseLineNamesTheKeysAsSet) {
  struct Case {
    int pause_key, quit_key;
    const char *line;
  };
  const Case cases[] = {
      {KEY_P, KEY_ESC, "Paused: P to go on, ESC to quit"},
      {KEY_SPACE, KEY_Q, "Paused: SPACE to go on, Q to quit"},
      // Without keys of their own: the Pause key still goes on, and no quit
      // is offered.
      {0, KEY_ESC, "Paused: PAUSE to go on, ESC to quit"},
      {KEY_P, 0, "Paused: P to go on"},
  };
  for (const Case &c : cases) {
    settings.keys[control_pause] = c.pause_key;
    settings.keys[control_quit] = c.quit_key;
    EXPECT_EQ(pause_line(), c.line);
  }
}

}  // namespace

// Pause: in play and in the game-over countdown the field stands still,
// the ticks of the pause are dropped, the pause line is drawn over the shown
// picture only, and a lost focus pauses with every control released.
#include "controls/controls.h"
#include "field/players.h"
#include "game/main_loop.h"
#include "game/pacing.h"
#include "game/state.h"
#include "game_fixture.h"
#include "pause/pause.h"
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
    change_day();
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

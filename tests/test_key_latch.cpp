// The key latch: a key pressed and let go between two gathers, as Allegro's
// keyboard callback reports it, counts once for the controls (start, quit,
// pause), the hotkeys and the full-screen toggle; a held key counts once.
#include "controls/controls.h"
#include "display/toggle_keys.h"
#include "game/main_loop.h"
#include "game_fixture.h"
#include "key_latch/key_latch.h"
#include "pause/pause.h"
#include "pictures/canvas.h"
#include "settings/settings.h"

namespace {

constexpr int release = 0x80;

class KeyLatchTest : public GameTest {
 protected:
  void SetUp() override {
    GameTest::SetUp();
    install_key_latch();
    reset_toggle_keys();
  }
  void TearDown() override {
    remove_key_latch();
    reset_toggle_keys();
    GameTest::TearDown();
  }
  // Down and up again with nothing between, as xdotool's key does: Allegro
  // sets key[] and calls back for each, and key[] is clear again by the next
  // look.
  static void tap(int code) {
    note_key_event(code);
    note_key_event(code | release);
  }
  static void press(int code) {
    key[code] = 1;
    note_key_event(code);
  }
  static void let_go(int code) {
    key[code] = 0;
    note_key_event(code | release);
  }
};

TEST_F(KeyLatchTest, ATapBetweenTwoGathersHoldsItsControlForOneGather) {
  struct Case {
    int code;
    Control control;
  };
  for (const Case c :
       {Case{KEY_ENTER, control_start}, Case{KEY_ESC, control_quit}, Case{KEY_P, control_pause},
        Case{KEY_PAUSE, control_pause}, Case{KEY_LEFT, control_p1_up_left}}) {
    SCOPED_TRACE(c.code);
    gather_controls();
    tap(c.code);
    gather_controls();
    EXPECT_TRUE(holds(controls, c.control));
    EXPECT_TRUE(holds(pressed_controls, c.control));
    gather_controls();
    EXPECT_FALSE(holds(controls, c.control)) << "the tap counted twice";
  }
}

TEST_F(KeyLatchTest, AHeldKeyIsOnePressAndARemappedKeyIsLatchedToo) {
  press(KEY_P);
  int presses = 0;
  for (int i = 0; i < 5; ++i) {
    gather_controls();
    presses += holds(pressed_controls, control_pause);
    EXPECT_TRUE(holds(controls, control_pause));
    note_key_event(KEY_P);  // a key held may come again as a press
  }
  EXPECT_EQ(presses, 1);
  let_go(KEY_P);
  gather_controls();
  EXPECT_FALSE(holds(controls, control_pause));

  settings.keys[control_quit] = KEY_Q;
  tap(KEY_ESC);
  gather_controls();
  EXPECT_FALSE(holds(controls, control_quit)) << "ESC no longer quits";
  tap(KEY_Q);
  gather_controls();
  EXPECT_TRUE(holds(controls, control_quit));
}

// Two taps of P, each between two ticks of play: the first pauses, the
// second goes on.
TEST_F(KeyLatchTest, TwoTapsOfPausePauseAndGoOn) {
  show_cards_at_once();
  record_sounds();
  running = true;
  change_day_shown();
  int countdown = game_over_ticks;
  auto pass = [&] {
    speed_count = 1;
    play_pass(countdown);
  };
  pass();
  tap(KEY_P);
  pass();
  EXPECT_TRUE(paused);
  pass();
  EXPECT_TRUE(paused) << "the tap counted twice";
  tap(KEY_P);
  pass();
  EXPECT_FALSE(paused) << "the second tap was lost";
}

TEST_F(KeyLatchTest, TheHotkeysAndTheToggleTakeEachTapOnce) {
  // M: two taps, two switches of the sound.
  const bool sound = settings.sound;
  tap(KEY_M);
  gather_controls();
  EXPECT_NE(settings.sound, sound);
  gather_controls();
  EXPECT_NE(settings.sound, sound) << "the tap counted twice";
  tap(KEY_M);
  gather_controls();
  EXPECT_EQ(settings.sound, sound);

  // F11 and Alt+Enter (with either Alt), each a tap between two frames.
  EXPECT_FALSE(toggle_key_pressed());
  tap(KEY_F11);
  EXPECT_TRUE(toggle_key_pressed());
  EXPECT_FALSE(toggle_key_pressed());
  for (const int alt : {KEY_ALT, KEY_ALTGR}) {
    SCOPED_TRACE(alt);
    note_key_event(alt);
    tap(KEY_ENTER);
    note_key_event(alt | release);
    EXPECT_TRUE(toggle_key_pressed());
    EXPECT_FALSE(toggle_key_pressed());
    // Alt+Enter's ENTER is the display's: no start on the title.
    gather_controls();
    EXPECT_FALSE(holds(controls, control_start));
  }
  // ENTER alone is the game's, and no toggle.
  tap(KEY_ENTER);
  EXPECT_FALSE(toggle_key_pressed());
  gather_controls();
  EXPECT_TRUE(holds(controls, control_start));
}

}  // namespace

// F11 held while the screen switches: the window manager takes the focus a
// moment, Allegro lets go of every key as it goes, and the key's autorepeat
// presses it again once the focus is back. That is the same press, not a
// second toggle, which would switch the screen straight back. A key let go
// and pressed with the focus is a new press, after the focus came back too;
// so is one let go while another window had the focus (the keyboard no
// longer holds it as the focus comes back, and its release never came).
TEST_F(KeyLatchTest, AKeyHeldWhileTheFocusWentAndCameBackIsNotPressedAgain) {
  static bool keyboard_holds_f11;
  ask_keyboard_as_focus_comes_back([](int code) { return code == KEY_F11 && keyboard_holds_f11; });
  struct Step {
    const char *what;
    bool held_as_focus_comes_back;
    bool let_go_with_focus;  // the player lets go after the return and presses again
    bool toggles;
  };
  for (const Step &step : {Step{"held through the switch", true, false, false},
                           Step{"let go after the return and pressed again", true, true, true},
                           Step{"let go while the focus was away", false, false, true}}) {
    SCOPED_TRACE(step.what);
    press(KEY_F11);
    EXPECT_TRUE(toggle_key_pressed());
    note_focus_lost();
    let_go(KEY_F11);  // made up by Allegro as the focus goes
    keyboard_holds_f11 = step.held_as_focus_comes_back;
    note_focus_back();
    if (step.let_go_with_focus) {
      press(KEY_F11);
      let_go(KEY_F11);
    }
    press(KEY_F11);  // autorepeat, or the player's new press
    EXPECT_EQ(toggle_key_pressed(), step.toggles);
    let_go(KEY_F11);
    EXPECT_FALSE(toggle_key_pressed());
    // The next press, with the focus, is a press.
    press(KEY_F11);
    EXPECT_TRUE(toggle_key_pressed());
    let_go(KEY_F11);
  }
}

// The controls layer: keys and gamepads reach the game only as controls,
// keys through the key map of the settings.
#include "controls/controls.h"
#include "controls/pads.h"
#include "field/players.h"
#include "game_fixture.h"
#include "pictures/canvas.h"
#include "rules/players.h"
#include "settings/settings.h"

namespace {

class ControlsTest : public GameTest {};

TEST_F(ControlsTest, DefaultKeysGiveTheGamesControls) {
  struct Case {
    int key_code;
    Control control;
  };
  const Case cases[] = {
      {KEY_LEFT, control_p1_up_left}, {KEY_RIGHT, control_p1_down_right},
      {KEY_A, control_p2_up_left},    {KEY_D, control_p2_down_right},
      {KEY_ENTER, control_start},     {KEY_ESC, control_quit},
      {KEY_P, control_pause},
  };
  for (const Case &c : cases) {
    for (int k = 0; k < KEY_MAX; ++k) key[k] = 0;
    key[c.key_code] = 1;
    gather_controls();
    EXPECT_EQ(controls, control_bit(c.control)) << scancode_to_name(c.key_code);
  }
  for (int k = 0; k < KEY_MAX; ++k) key[k] = 0;
  key[KEY_W] = 1;
  key[KEY_SPACE] = 1;
  gather_controls();
  EXPECT_EQ(controls, 0) << "keys bound to no control";
}

TEST_F(ControlsTest, ARemappedKeySteersAndTheOldKeyNoLonger) {
  // The players' keys swapped: A and D now steer the first magnet.
  settings.keys[control_p1_up_left] = KEY_A;
  settings.keys[control_p1_down_right] = KEY_D;
  settings.keys[control_p2_up_left] = KEY_LEFT;
  settings.keys[control_p2_down_right] = KEY_RIGHT;
  time_is_kameli = 0.5f;
  key[KEY_D] = 1;
  gather_controls();
  listen_Input(controls);
  EXPECT_GT(p[0].vx, 0);
  EXPECT_EQ(p[1].vx, 0);

  for (Player &player : p) player = Player{};
  key[KEY_D] = 0;
  key[KEY_RIGHT] = 1;
  gather_controls();
  listen_Input(controls);
  EXPECT_EQ(p[0].vx, 0);
  EXPECT_GT(p[1].vx, 0);
}

TEST_F(ControlsTest, ListenInputReadsTheGatheredControlsNotTheKeyboard) {
  // Gathered controls hold until the next gather, whatever the keys do.
  key[KEY_ESC] = 1;
  control_source = [] { return ControlSet{control_bit(control_p2_up_left)}; };
  gather_controls();
  time_is_kameli = 0.5f;
  listen_Input(controls);
  EXPECT_FALSE(quit);
  EXPECT_LT(p[1].vx, 0);
  EXPECT_EQ(p[0].vx, 0);
}

// Stand-ins for Allegro's joy array and num_joysticks.
JOYSTICK_INFO test_pads[2];
int test_pad_count = 0;

int read_test_pads(const JOYSTICK_INFO **pads) {
  *pads = test_pads;
  return test_pad_count;
}

// A pad as the Linux driver makes an Xbox-style one: a stick, two
// trigger-and-stick pairs, the d-pad as the fourth stick, eleven buttons.
constexpr int test_pad_sticks = 4;
constexpr int test_pad_buttons = 11;
constexpr int test_dpad = 3;
constexpr int test_trigger_stick = 1;

// Two pads at rest, read through the stand-in, on a fresh game state.
void plug_in_pads() {
  reset_game_state();
  for (JOYSTICK_INFO &pad : test_pads) {
    pad = JOYSTICK_INFO{};
    pad.num_sticks = test_pad_sticks;
    for (int s = 0; s < test_pad_sticks; ++s) pad.stick[s].num_axis = 2;
    pad.num_buttons = test_pad_buttons;
  }
  test_pad_count = 2;
  pad_source = read_test_pads;
}

class PadTest : public GameTest {
 protected:
  void SetUp() override {
    GameTest::SetUp();
    plug_in_pads();
  }
};

// How a pad is worked in a case.
enum class PadMove {
  stick_left,
  stick_up,
  stick_right,
  stick_down,
  dpad_left,
  dpad_down,
  a_button,
  start_button
};

void move(JOYSTICK_INFO &pad, PadMove m) {
  switch (m) {
    case PadMove::stick_left:
      pad.stick[0].axis[0].d1 = 1;
      break;
    case PadMove::stick_up:
      pad.stick[0].axis[1].d1 = 1;
      break;
    case PadMove::stick_right:
      pad.stick[0].axis[0].d2 = 1;
      break;
    case PadMove::stick_down:
      pad.stick[0].axis[1].d2 = 1;
      break;
    case PadMove::dpad_left:
      pad.stick[test_dpad].axis[0].d1 = 1;
      break;
    case PadMove::dpad_down:
      pad.stick[test_dpad].axis[1].d2 = 1;
      break;
    case PadMove::a_button:
      pad.button[0].b = 1;
      break;
    case PadMove::start_button:
      pad.button[pad_start_button].b = 1;
      break;
  }
}

TEST_F(PadTest, PadsKeysAndRemappedKeysGiveTheSameControls) {
  struct Case {
    int pad_count, pad;  // pads plugged in, the one worked
    PadMove move;
    int default_key;   // the key that gives the same control
    int remapped_key;  // and a key a settings file could put there
    ControlSet expected;
  };
  const ControlSet start_and_pause = control_bit(control_start) | control_bit(control_pause);
  const Case cases[] = {
      // Two pads: the first steers the first magnet, the second the second.
      {2, 0, PadMove::stick_left, KEY_LEFT, KEY_J, control_bit(control_p1_up_left)},
      {2, 0, PadMove::stick_up, KEY_LEFT, KEY_J, control_bit(control_p1_up_left)},
      {2, 0, PadMove::stick_right, KEY_RIGHT, KEY_L, control_bit(control_p1_down_right)},
      {2, 0, PadMove::dpad_down, KEY_RIGHT, KEY_L, control_bit(control_p1_down_right)},
      {2, 1, PadMove::stick_down, KEY_D, KEY_6_PAD, control_bit(control_p2_down_right)},
      {2, 1, PadMove::dpad_left, KEY_A, KEY_4_PAD, control_bit(control_p2_up_left)},
      // One pad steers the second magnet; the first player keeps the keys.
      {1, 0, PadMove::stick_up, KEY_A, KEY_4_PAD, control_bit(control_p2_up_left)},
      {1, 0, PadMove::stick_right, KEY_D, KEY_6_PAD, control_bit(control_p2_down_right)},
      // Any button starts; Start pauses too (the title ignores pause, play
      // ignores start).
      {1, 0, PadMove::a_button, KEY_ENTER, KEY_SPACE, control_bit(control_start)},
      {2, 1, PadMove::start_button, KEY_ENTER, KEY_SPACE, start_and_pause},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << "pad " << c.pad << " of " << c.pad_count << ", move "
                                    << static_cast<int>(c.move));
    plug_in_pads();
    test_pad_count = c.pad_count;
    move(test_pads[c.pad], c.move);
    gather_controls();
    EXPECT_EQ(controls, c.expected);

    // The same control from its default key, then from a remapped key.
    plug_in_pads();
    key[c.default_key] = 1;
    gather_controls();
    EXPECT_EQ(controls & c.expected, controls) << "default key";
    EXPECT_NE(controls, 0);
    key[c.default_key] = 0;
    for (int ctl = 0; ctl < control_count; ++ctl)
      if (settings.keys[ctl] == c.default_key) settings.keys[ctl] = c.remapped_key;
    gather_controls();
    EXPECT_EQ(controls, 0) << "the default key after the remap";
    key[c.remapped_key] = 1;
    gather_controls();
    EXPECT_EQ(controls & c.expected, controls) << "remapped key";
    EXPECT_NE(controls, 0);
  }
}

TEST_F(PadTest, TriggersAndOtherSticksSteerNothing) {
  // Triggers rest at one end of their axis: they must not push for ever.
  test_pads[0].stick[test_trigger_stick].axis[0].d1 = 1;
  test_pads[0].stick[test_trigger_stick].axis[1].d2 = 1;
  test_pads[1].stick[2].axis[0].d1 = 1;
  gather_controls();
  EXPECT_EQ(controls, 0);
}

TEST_F(PadTest, NoPadChangesNothingAndAPadSteersItsMagnetWithTheKeyboard) {
  test_pad_count = 0;
  move(test_pads[0], PadMove::stick_left);
  gather_controls();
  EXPECT_EQ(controls, 0) << "the array is not read when no pad is there";

  // One pad as the second player, the first at the arrows: both steer.
  test_pad_count = 1;
  test_pads[0] = test_pads[1];
  move(test_pads[0], PadMove::stick_right);
  key[KEY_LEFT] = 1;
  gather_controls();
  time_is_kameli = 0.5f;
  listen_Input(controls);
  EXPECT_LT(p[0].vx, 0);
  EXPECT_GT(p[1].vx, 0);
}

}  // namespace

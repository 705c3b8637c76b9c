// The controls layer: keys reach the game only as controls, through the key
// map of the settings.
#include "controls/controls.h"
#include "field/players.h"
#include "game/state.h"
#include "game_fixture.h"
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
  listen_Input();
  EXPECT_GT(p[0].vx, 0);
  EXPECT_EQ(p[1].vx, 0);

  for (Player &player : p) player = Player{};
  key[KEY_D] = 0;
  key[KEY_RIGHT] = 1;
  gather_controls();
  listen_Input();
  EXPECT_EQ(p[0].vx, 0);
  EXPECT_GT(p[1].vx, 0);
}

TEST_F(ControlsTest, ListenInputReadsTheGatheredControlsNotTheKeyboard) {
  // Gathered controls hold until the next gather, whatever the keys do.
  key[KEY_ESC] = 1;
  control_source = [] { return ControlSet{control_bit(control_p2_up_left)}; };
  gather_controls();
  time_is_kameli = 0.5f;
  listen_Input();
  EXPECT_FALSE(quit);
  EXPECT_LT(p[1].vx, 0);
  EXPECT_EQ(p[0].vx, 0);
}

}  // namespace

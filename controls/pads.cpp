#include "controls/pads.h"

#include <cstdio>

PadSource pad_source = read_allegro_pads;

namespace {

// The sticks read: the first (the left stick, or the d-pad of a pad that has
// no stick) and the fourth, which the Linux driver makes of axes 6 and 7,
// the d-pad of the common pads. The others hold triggers, which rest at one
// end and would push for ever.
constexpr int first_stick = 0;
constexpr int dpad_stick = 3;

// Whether stick s is pushed towards one end (direction: &JOYSTICK_AXIS_INFO::d1
// for left or up, ::d2 for right or down) on either of its axes.
bool stick_pushed(const JOYSTICK_INFO &pad, int s, int JOYSTICK_AXIS_INFO::*direction) {
  if (s >= pad.num_sticks) return false;
  const JOYSTICK_STICK_INFO &stick = pad.stick[s];
  bool pushed = false;
  for (int a = 0; a < stick.num_axis && a < 2; ++a) pushed = pushed || stick.axis[a].*direction;
  return pushed;
}

bool pad_pushed(const JOYSTICK_INFO &pad, int JOYSTICK_AXIS_INFO::*direction) {
  return stick_pushed(pad, first_stick, direction) || stick_pushed(pad, dpad_stick, direction);
}

// The controls one pad holds, with up_left and down_right the magnet it
// steers.
ControlSet pad_controls(const JOYSTICK_INFO &pad, Control up_left, Control down_right) {
  ControlSet held = 0;
  if (pad_pushed(pad, &JOYSTICK_AXIS_INFO::d1)) held |= control_bit(up_left);
  if (pad_pushed(pad, &JOYSTICK_AXIS_INFO::d2)) held |= control_bit(down_right);
  for (int b = 0; b < pad.num_buttons && b < MAX_JOYSTICK_BUTTONS; ++b) {
    if (!pad.button[b].b) continue;
    held |= control_bit(control_start);
    if (b == pad_start_button) held |= control_bit(control_pause);
  }
  return held;
}

}  // namespace

int read_allegro_pads(const JOYSTICK_INFO **pads) {
  if (num_joysticks <= 0) return 0;
  poll_joystick();
  *pads = joy;
  return num_joysticks;
}

ControlSet read_pads() {
  const JOYSTICK_INFO *pads = nullptr;
  const int count = pad_source(&pads);
  if (count <= 0 || pads == nullptr) return 0;
  if (count == 1) return pad_controls(pads[0], control_p2_up_left, control_p2_down_right);
  return pad_controls(pads[0], control_p1_up_left, control_p1_down_right) |
         pad_controls(pads[1], control_p2_up_left, control_p2_down_right);
}

void start_pads() {
  if (install_joystick(JOY_TYPE_AUTODETECT) != 0)
    std::fprintf(stderr, "polarity: gamepads left out: %s\n",
                 allegro_error[0] ? allegro_error : "the joystick driver did not start");
}

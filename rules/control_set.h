// The game's controls as the rules take them: one bit a control, both
// players' in one set, whatever gathered them (keys, pads, the partner, a
// replay file, the other machine of a network game).
#pragma once

#include <cstdint>

// The game's controls, one bit each in a ControlSet.
enum Control : int {
  control_p1_up_left,
  control_p1_down_right,
  control_p2_up_left,
  control_p2_down_right,
  control_start,  // start a game on the title screen
  control_quit,   // end the program, in every phase
  control_pause,  // pause and go on, in play and in the game-over countdown
  control_count
};

// Which controls are held: bit c set when control c is held.
using ControlSet = std::uint8_t;
static_assert(control_count <= 8, "a ControlSet holds one bit per control");

constexpr ControlSet control_bit(Control c) { return static_cast<ControlSet>(1u << c); }
constexpr bool holds(ControlSet set, Control c) { return (set & control_bit(c)) != 0; }

// One place that gathers a tick's input: the keyboard (and whatever else
// feeds the game) is read here and turned into the game's own controls, so
// that the loops and listen_Input never look at raw keys.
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

// The controls held at the latest gather_controls: written by
// gather_controls, read by listen_Input and the loops.
extern ControlSet controls;

// The controls held at the latest gather_controls and not at the one before
// (pressed since): written by gather_controls, read by the pause, which
// goes and stops on a press, not while a key is held.
extern ControlSet pressed_controls;

// Where gather_controls takes its controls from: read_controls in the game;
// a replay or a test may stand in for it.
using ControlSource = ControlSet (*)();
extern ControlSource control_source;

// The controls the keyboard (through the key map of settings) and the
// gamepads hold now, with the partner's steering when it plays
// (steer_with_partner). The game's control_source.
ControlSet read_controls();

// Sets controls from control_source and pressed_controls from the change,
// then takes the player's own keys (sound, screenshot) from the keyboard. Called by the loops once
// per tick (play, game-over countdown) and once per beat (title screen, day card).
void gather_controls();

// One place that gathers a tick's input: the keyboard (and whatever else
// feeds the game) is read here and turned into the game's own controls, so
// that the loops and listen_Input never look at raw keys.
#pragma once

#include "rules/control_set.h"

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
// gamepads hold now: the players' hands, without the partner (the shells
// add its steering, steer_with_partner). The game's control_source.
ControlSet read_controls();

// Sets controls to held and pressed_controls from the change, then takes
// the player's own keys (sound, screenshot) from the keyboard. Called by
// gather_controls, and by a replay's playback with the file's controls.
void take_controls(ControlSet held);

// take_controls of control_source. Called by the shells once per tick
// (play, game-over countdown) and once per beat (title screen, day card),
// through gather_controls_with_partner where a game may be under way.
void gather_controls();

// Gamepads as the game's controls, through Allegro's joystick routines.
#pragma once

#include "controls/controls.h"

#include <allegro.h>

// Index of the Start button (pause and go on): where the Linux joystick
// driver puts Start on the common pads (Xbox and its many copies).
constexpr int pad_start_button = 7;

// Where read_pads takes the pads from: sets *pads to an array of the pads
// and returns how many there are. read_allegro_pads in the game; tests
// point it at an array of their own.
using PadSource = int (*)(const JOYSTICK_INFO **pads);
extern PadSource pad_source;

// Polls the joystick driver and gives Allegro's joy array and
// num_joysticks (0 when no driver runs). The game's pad_source.
int read_allegro_pads(const JOYSTICK_INFO **pads);

// The controls the pads hold now: with one pad it steers the second magnet,
// with two the first pad steers the first magnet and the second the second;
// left or up is up-left, right or down is down-right; any button is start
// and the Start button is pause too. Called by read_controls every gather.
ControlSet read_pads();

// Starts Allegro's joystick driver. Called by initialize once, after the
// keyboard. No pad: nothing happens; a driver that fails prints one line on
// stderr and the game goes on with the keyboard alone.
void start_pads();

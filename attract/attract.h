// The attract mode: when the title screen has been left alone for a while,
// two partners play a game on its place, silently, under "Press ENTER to
// play"; any key or button brings the title back at once. Nothing of it is
// recorded, and the next real game starts from exactly the state the title
// left (the generator, the balls, the magnets, the counters, the picture).
#pragma once

#include "controls/controls.h"

// Seconds of a title screen with no key or pad touched before the demo.
constexpr int attract_idle_seconds = 20;

// Ticks a demo plays at most before the title comes back.
constexpr int demo_ticks = 2 * 60 * 60;

// Restarts the idle clock: a title screen begins. Called by the title phase
// on entry and after each demo.
void restart_idle_clock();

// True once no key or pad has been touched for attract_idle_seconds of
// title iterations (60 a second, one per beat the title is drawn in) since
// restart_idle_clock; a touch restarts the clock. Called by the title phase
// once per iteration.
bool title_left_alone();

// Plays the demo until a key or button is touched, its game is over, it
// has run demo_ticks, or a stop is requested; then puts back everything it
// changed. Called by the title phase when title_left_alone.
void run_demo();

// True while a key or button that ended the demo is still held: the title
// takes no control (and no press) from it. Called by the title phase.
bool demo_press_held();

// Where the demo and the idle clock learn whether a key or pad is touched
// now: anything_touched in the game; tests point it at a script. Written
// by tests only, read on the main thread.
using TouchSource = bool (*)();
extern TouchSource touch_source;

// Whether any key of the keyboard is down, or was pressed since the last
// call (a tap, through the key latch), or any pad control held. The game's
// touch_source.
bool anything_touched();

// The one-keyboard shell: start-up, the title, play with the pause and
// the game-over countdown, over the step bodies of ticker/, and shutdown.
// main() in main.cpp only strings these together.
#pragma once

#include "pacing/pacing.h"
#include "ticker/ticker.h"

// Sets up Allegro, the screen, the timers, the back buffer, the pictures and
// the sounds, and places players and balls. Called once by main. Returns 0 on
// success, 1 when no 640 x 480 mode can be set or a picture cannot be found;
// the reason is then printed on stderr.
int initialize();

// The title screen: blue slide, title picture and the line that offers 1
// and 2, once per 60 Hz beat, until ENTER, 1, 2, ESC or a stop request; left
// alone for a while it plays a demo. Called by run_game at the start and
// after every game over.
void title_phase();

// Runs every pending tick: input, then in play the players, balls and
// events, in the game-over countdown day 0 and one tick less. Called by
// play_pass before each frame. Returns false, at once, when the countdown
// runs out: the game goes back to the title. In a pause (take_pause) no tick
// runs and the pending ones are dropped.
bool run_pending_ticks(int &countdown);

// One pass of play or of the game-over countdown: sleeps until a tick is
// due, runs every pending tick, draws one frame. Called by run_game over and
// over. Returns false, without drawing, when the countdown runs out. In a
// pause it shows the paused picture instead of drawing a frame.
bool play_pass(int &countdown);

// Runs title, day card, play and game-over countdown, over and over, until
// quit is set (ESC, Ctrl-C, SIGTERM, the close button). Called by main once,
// after initialize.
void run_game();

// Destroys the back buffer and the pictures. Called by main last.
void shutdown();

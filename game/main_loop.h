// Start-up, the phases of the game (title, day card, play, game-over
// countdown) and shutdown. main() in main.cpp only strings these together.
#pragma once

#include "rules/ruleset.h"
#include "rules/step.h"

#include <string>

// Logic ticks per second.
constexpr int ticks_per_second = 60;

// Sets up Allegro, the screen, the timers, the back buffer, the pictures and
// the sounds, and places players and balls. Called once by main. Returns 0 on
// success, 1 when no 640 x 480 mode can be set or a picture cannot be found;
// the reason is then printed on stderr.
int initialize();

// The part of initialize after the screen and timers: back buffer,
// pictures, sounds, players and balls. Called by initialize and by a replay
// check, which has no display. Returns false with *error set (one line) when
// a picture cannot be loaded.
bool prepare_game(std::string *error);

// 60 Hz timer callback, on Allegro's timer thread: one more tick is due,
// and one more beat for the screens that run no ticks.
void increment_speed_counter();

// One more beat of the game's clock is due: called by run_game_clock on the
// main thread (there is no 1 Hz timer: the clock counts the 60 Hz timer's
// beats of play); applied at the next step (apply_due_beats).
void calc_fps();

// The title screen: blue slide, title picture and the line that offers 1
// and 2, once per 60 Hz beat, until ENTER, 1, 2, ESC or a stop request; left
// alone for a while it plays a demo. Called by run_game at the start and
// after every game over.
void title_phase();

// The rules the loops below play by: fixed by run_game when a game starts
// (keyboard_rules), by a replay's playback (the file's). Main thread.
extern Ruleset loop_rules;

// The rules as designed at one keyboard, with the catch box of the
// pictures loaded.
Ruleset keyboard_rules_now();

// The rules of a network game, with the catch box of the pictures loaded.
Ruleset network_rules_now();

// Shows the day card by beats while the rules have one under way: once per
// 60 Hz beat the due beats, the card's controls (a stop request is quit),
// recorded, the card's step, its picture. Called by run_game at a game's
// start, by run_gathered_tick after a tick that won a day, and by a
// replay's playback.
void show_day_card();

// One tick: due beats, controls, input, then in play the players, balls and
// events, in the game-over countdown day 0 and one tick less. Called by a
// replay's playback. Returns false when the countdown runs out with this
// tick.
bool run_tick(int &countdown);

// The first half of run_tick: the due beats applied and the tick's controls
// gathered. Called by run_pending_ticks before it asks take_pause whether
// the tick runs at all.
void take_tick_input();

// The rest of run_tick, on the controls take_tick_input gathered: recorded,
// the rules' tick by loop_rules, what it made happen drawn and played, the
// day card it may have begun shown. Called by run_pending_ticks and
// run_tick.
bool run_gathered_tick(int &countdown);

// Runs every pending tick: input, then in play the players, balls and
// events, in the game-over countdown day 0 and one tick less. Called by
// play_pass before each frame. Returns false, at once, when the countdown
// runs out: the game goes back to the title. In a pause (take_pause) no tick
// runs and the pending ones are dropped.
bool run_pending_ticks(int &countdown);

// One frame: due beats, then the frame of loop_rules (draw_game_frame),
// recorded. Called by play_pass after each batch of ticks and by a
// replay's playback.
void draw_frame();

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

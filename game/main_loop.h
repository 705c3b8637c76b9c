// Start-up, the phases of the game (title, day card, play, game-over
// countdown) and shutdown. main() in main.cpp only strings these together.
#pragma once

#include <string>

// Ticks of red slide between a game over and the title screen (4 seconds).
constexpr int game_over_ticks = 240;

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

// 1 Hz timer callback, on Allegro's timer thread: one more beat is due;
// the main thread applies it at its next step (apply_due_beats).
void calc_fps();

// The title screen: blue slide and title picture, once per 60 Hz beat,
// until ENTER, ESC or a stop request. Called by run_game at the start and
// after every game over.
void title_phase();

// One tick: due beats, controls, input, then in play the players, balls and
// events, in the game-over countdown day 0 and one tick less. Called by a
// replay's playback. Returns false when the countdown runs out with this
// tick.
bool run_tick(int &countdown);

// The first half of run_tick: the due beats applied and the tick's controls
// gathered. Called by run_pending_ticks before it asks take_pause whether
// the tick runs at all.
void take_tick_input();

// The rest of run_tick, on the controls take_tick_input gathered. Called by
// run_pending_ticks and run_tick. While online_rules is set (the check of a
// network game's replay) the tick is run_online_tick's.
bool run_gathered_tick(int &countdown);

// Runs every pending tick: input, then in play the players, balls and
// events, in the game-over countdown day 0 and one tick less. Called by
// play_pass before each frame. Returns false, at once, when the countdown
// runs out: the game goes back to the title. In a pause (take_pause) no tick
// runs and the pending ones are dropped.
bool run_pending_ticks(int &countdown);

// One frame: due beats, then the play frame, or in the countdown the red
// slide, shown. Called by play_pass after each batch of ticks and by a
// replay's playback; while online_rules is set, draw_online_frame.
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

// How the loops keep time. Play and the game-over countdown draw one frame
// after each batch of ticks and sleep while no tick is due; the title screen
// and the day card, which run no ticks, draw once per 60 Hz beat of their
// own. Without this a modern machine draws thousands of frames a second and
// the fading trails, flashes and smears are gone within milliseconds.
#pragma once

#include <atomic>

// Logic ticks per second.
constexpr int ticks_per_second = 60;

// Ticks waiting to be run: +1 at 60 Hz by increment_speed_counter, on the
// timer thread; -1 per tick run by the loops.
extern std::atomic<int> speed_count;

// 60 Hz timer callback, on Allegro's timer thread: one more tick is due,
// and one more beat for the screens that run no ticks.
void increment_speed_counter();

// One more beat of the game's clock is due: called by run_game_clock on the
// main thread (there is no 1 Hz timer: the clock counts the 60 Hz timer's
// beats of play); applied at the next step (apply_due_beats).
void calc_fps();

// Beats of the 60 Hz timer not yet used by the title screen or the day card:
// +1 by increment_speed_counter on Allegro's timer thread, emptied by
// wait_for_screen_beat. Separate from speed_count, which those screens leave
// alone.
extern std::atomic<int> screen_beats;

// Every beat of the 60 Hz timer since start: +1 (and a wake-up of the
// sleeping main thread) by note_timer_beat; read by the loops before they
// decide to sleep.
extern std::atomic<unsigned> timer_beats;

// Sleeps until timer_beats differs from seen, the value read before the
// loop found nothing to do: the main thread wakes once per beat. Tests point
// it at a stand-in that moves their own clock.
using SleepUntilBeat = void (*)(unsigned seen);
extern SleepUntilBeat sleep_until_beat;

// Counts one beat and wakes the main thread. Called by the 60 Hz timer
// callback on Allegro's timer thread.
void note_timer_beat();

// Returns once a tick is pending (speed_count > 0) or a stop is requested,
// sleeping meanwhile. Called by run_game before each batch of ticks.
void wait_for_tick();

// Returns at the next 60 Hz beat, or at once when one passed since the last
// call, sleeping meanwhile; beats missed while drawing are dropped, never
// made up. Returns at once too when a stop is requested. Called once per
// iteration of the title screen and of the day card.
void wait_for_screen_beat();

// wait_for_screen_beat sleeping through sleep in place of sleep_until_beat:
// for a replay's playback, which keeps its own time in a day card.
void wait_for_screen_beat(SleepUntilBeat sleep);

// Beats of the game's clock not yet applied: +1 by calc_fps, on the main
// thread, as run_game_clock completes a second; emptied by take_due_beats,
// so that a beat lands at a well-defined step of the game and a replay can
// record it. Tests add beats here directly.
extern std::atomic<int> due_beats;

// The game's 1 Hz clock: counts the 60 Hz timer beats (timer_beats) since
// its last call toward the next beat, and makes a beat due (calc_fps) for
// every ticks_per_second of them. While the play is paused (a press of
// pause, or the window's focus lost in play) the beats that pass are not
// counted (stands: the caller says so): the clock stands, and after the
// pause the interrupted second runs out its remainder. Main thread only;
// called by apply_due_beats.
void run_game_clock(bool stands);

// Starts the clock afresh: no part of a second counted, the timer's beats
// so far passed. Called by tests between cases.
void restart_game_clock();

// The beats due now, taken: due_beats emptied. Called by apply_due_beats.
int take_due_beats();

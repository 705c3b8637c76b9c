// Pause, in play and in the game-over countdown: the field stands still
// (no tick runs, nothing moves or fades) until a player goes on, and a
// line over the shown picture says so. Losing the window's focus pauses
// too, with every control released.
#pragma once

#include <atomic>
#include <string>

// A loss of focus not yet taken: set by lose_focus on Allegro's thread,
// taken (cleared) by the main thread in take_pause and clear_pause.
extern std::atomic<bool> focus_lost;
static_assert(std::atomic<bool>::is_always_lock_free);

// The field stands still: set and cleared by take_pause (main thread), read
// by play_pass to show the pause instead of a frame and by run_game_clock,
// which stands still with it.
extern bool paused;

// Beats of the 60 Hz timer after one of the game's own mode sets (the
// full-screen toggle maps the window anew) in which a loss of focus is put
// down to that mode set: dropped once the focus is back, a pause only when
// it is still away at the end.
constexpr unsigned own_switch_grace_beats = 60;

// Called by run_pending_ticks after each gather_controls, before the tick.
// A press of pause or a loss of focus pauses (a loss of focus releasing
// every control; one right after a mode set as own_switch_grace_beats
// says); in the pause a press of pause goes on and quit quits.
// Returns true while paused: the tick is not run and every pending tick is
// dropped (speed_count emptied). The tick that goes on is run.
bool take_pause();

// The line shown in the pause, naming the keys as they are set, such as
// "Paused: P to go on, ESC to quit". Called by show_pause.
std::string pause_line();

// Shows buffer with the pause line over it, and under that the line that
// says F2 hands the second magnet to the partner and back and O opens the
// options, drawn on a
// copy: buffer is not touched. Called by play_pass in place of a frame while paused.
void show_pause();

// Shows buffer with `line` over it as show_pause does. Called by show_pause
// and by the network game for its pause and its waiting.
void show_with_line(const std::string &line);

// Whether a loss of focus is to pause the game now (taking it), a loss
// right after one of the game's own mode sets only once its grace is over
// without the focus back. Called by take_pause and by the network game,
// once per pass, on the main thread.
bool take_focus_loss();

// The display-switch callback for a lost focus, on Allegro's own thread:
// only sets focus_lost and notes the focus away.
void lose_focus();

// The display-switch callback for a focus gained, on Allegro's own thread:
// only notes the focus back.
void gain_focus();

// Installs lose_focus and gain_focus as Allegro's display-switch callbacks
// and notes the time of the mode set. A mode-set hook: called at the end of
// every set_gfx_mode (which may drop the callbacks), the first included.
void watch_focus();

// Forgets a pause and a loss of focus from before a game. Called by
// run_game when a game starts.
void clear_pause();

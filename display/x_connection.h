// Losing the X server (killed, crashed, its connection broken) ends the game
// as cleanly as it can: the replay finished as far as it goes, one line on
// stderr, status 1, and the settings file left as it was.
//
// Xlib reports a lost connection through its I/O error handler, on whichever
// thread made the failing call: Allegro's input thread (which polls the
// server every 10 ms and so is usually first) or the main thread (drawing a
// frame). Xlib's own handler calls exit() right there, which ran Allegro's
// shutdown on Allegro's thread under the main thread's feet. The handler
// here never returns (Xlib would exit if it did): on the main thread it ends
// the process itself; on any other thread it lets go of Xlib's and
// Allegro's X locks, asks the loops to stop and parks that thread, and the
// main thread ends the process at its next step. That thread still holds
// Allegro's background lock, which Allegro's shutdown wants: so main closes
// Allegro only through close_display, which decides once with the handler
// who ends the game; and should main never come (stuck on a lock no one
// lets go), the parked thread ends the game itself after 5 s.
#pragma once

#include <atomic>

// Set by the X I/O error handler (any thread, once the connection is gone);
// read by main after the loops end. Lock-free.
extern std::atomic<bool> x_connection_lost;
static_assert(std::atomic<bool>::is_always_lock_free);

// What must be finished before the process ends: finish_recordings in the
// game. Runs on the main thread.
using LostConnectionFinish = void (*)();

// Installs the X I/O error handler, remembers the calling thread as the
// main thread, and ignores SIGPIPE (a write to a lost server then fails
// into the handler). Called by initialize on the main thread, after
// allegro_init opened the connection.
void watch_x_connection(LostConnectionFinish finish);

// Runs the finish given to watch_x_connection, prints one line on stderr and
// exits with status 1, without Allegro's shutdown or any atexit handler:
// those would talk to the lost server and wait on the parked thread. Main
// thread only: called by main once the loops have stopped, and by the
// handler when the main thread finds the connection gone.
[[noreturn]] void leave_after_lost_connection();

// Closes Allegro (allegro_exit) at the end of a game that is finished and
// recorded; main thread only. A display already lost ends the game as
// leave_after_lost_connection does; one lost while closing ends it from
// the handler's thread with the same line and status, instead of waiting
// for that thread forever.
void close_display();

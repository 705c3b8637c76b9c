// Ending the game from outside the keyboard: Ctrl-C (SIGINT), SIGTERM, SIGHUP
// (its terminal closed) and the window's close button end it the way ESC does, with the screen and
// the keyboard given back and the pictures freed.
#pragma once

#include <atomic>

// Set by the signal handler and the close button (any thread, any time);
// read by the loops through stop_requested. Lock-free, so a signal handler
// may set it.
extern std::atomic<bool> stop_request;
static_assert(std::atomic<bool>::is_always_lock_free);

// Points SIGINT, SIGTERM, SIGHUP and the close button at stop_request, in place of
// Allegro's own handlers. Called by initialize once the screen is set.
void catch_stop_requests();

// Turns a pending stop request into quit and returns quit. Called by every
// loop of the game (title, day card, play) once per pass.
bool stop_requested();

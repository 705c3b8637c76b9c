#include "stop_requests/stop_requests.h"

#include "rules/state.h"

#include <allegro.h>

#include <csignal>

std::atomic<bool> stop_request{false};

namespace {

// Only a lock-free store: anything more is unsafe in a signal handler.
void on_signal(int) { stop_request = true; }

void on_close_button() { stop_request = true; }

}  // namespace

void catch_stop_requests() {
  struct sigaction action {};
  action.sa_handler = on_signal;
  sigemptyset(&action.sa_mask);
  // Restarted system calls keep Allegro's threads out of unexpected EINTRs.
  action.sa_flags = SA_RESTART;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  // A closed terminal: the player is gone, the game ends as for SIGTERM.
  sigaction(SIGHUP, &action, nullptr);
  set_close_button_callback(on_close_button);
}

bool stop_requested() {
  if (stop_request) quit = true;
  return quit;
}

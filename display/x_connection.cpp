#include "display/x_connection.h"

#include "game/stop_requests.h"

// clang-format off: xalleg.h needs allegro.h first.
#include <allegro.h>
#include <xalleg.h>
// clang-format on

#include <pthread.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>

std::atomic<bool> x_connection_lost{false};

namespace {

// Status of a game that lost its display, as of one that could not open it.
constexpr int status_lost = 1;

pthread_t main_thread;
LostConnectionFinish finish_before_leaving = nullptr;

int on_lost_connection(Display *display) {
  x_connection_lost = true;
  stop_request = true;
  if (pthread_equal(pthread_self(), main_thread)) leave_after_lost_connection();

  // Xlib keeps its display lock for the exit that is not coming, and
  // Allegro's X lock is held by the call that failed: both go, so that the
  // main thread's next drawing does not wait for this thread forever. Every
  // later call on the display is a no-op once Xlib has seen the error.
  XUnlockDisplay(display);
  for (int held = _xwin.lock_count; held > 0; --held) XUNLOCK();
  for (;;) pause();
}

}  // namespace

void watch_x_connection(LostConnectionFinish finish) {
  main_thread = pthread_self();
  finish_before_leaving = finish;
  XSetIOErrorHandler(on_lost_connection);
  // xcb writes to the server without MSG_NOSIGNAL: a write to a lost server
  // must fail (and reach the handler), not kill the game with SIGPIPE.
  std::signal(SIGPIPE, SIG_IGN);
}

void leave_after_lost_connection() {
  if (finish_before_leaving) finish_before_leaving();
  std::fprintf(stderr, "polarity: lost the connection to the X display\n");
  std::fflush(stdout);
  std::fflush(stderr);
  _exit(status_lost);
}

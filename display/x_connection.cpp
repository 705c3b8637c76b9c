#include "display/x_connection.h"

#include "stop_requests/stop_requests.h"

// clang-format off: xalleg.h needs allegro.h first.
#include <allegro.h>
#include <xalleg.h>
// clang-format on

#include <pthread.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <thread>

std::atomic<bool> x_connection_lost{false};

namespace {

// Status of a game that lost its display, as of one that could not open it.
constexpr int status_lost = 1;
// How long a parked thread waits for the main thread to end the game
// before it ends it itself: only a main thread stuck behind a lock that no
// one lets go of ever takes this long.
constexpr auto parked_at_most = std::chrono::seconds(5);

constexpr char lost_line[] = "polarity: lost the connection to the X display\n";

// Who ends the process once the display is lost, decided once.
enum DisplayState : int {
  display_open,     // the game runs: a lost display stops it
  display_closing,  // main has finished the game and is closing Allegro
  display_lost,     // lost while open: main ends the process
};
std::atomic<int> display_state{display_open};

pthread_t main_thread;
LostConnectionFinish finish_before_leaving = nullptr;

// The recursive mutex behind Allegro's XLOCK, laid out as Allegro's Unix
// threads code makes it (_xwin.mutex is handed out as a void pointer).
struct AllegroMutex {
  int lock_count;
  pthread_t owner;
  pthread_mutex_t actual;
};

// Lets go of Allegro's X lock as often as this thread holds it. Counted by
// the mutex's own count for its owner: _xwin.lock_count is changed by two
// threads outside the lock and may read 0 while this thread holds it.
void let_go_of_x_lock() {
  auto *mutex = static_cast<AllegroMutex *>(_xwin.mutex);
  for (int held = mutex ? mutex->lock_count : 0;
       held > 0 && mutex->lock_count > 0 && pthread_equal(mutex->owner, pthread_self()); --held)
    XUNLOCK();
}

[[noreturn]] void end_here() {
  // write(2): another thread may hold stdio's locks.
  if (write(STDERR_FILENO, lost_line, sizeof lost_line - 1) < 0) _exit(status_lost);
  _exit(status_lost);
}

int on_lost_connection(Display *display) {
  x_connection_lost = true;
  stop_request = true;
  if (pthread_equal(pthread_self(), main_thread)) leave_after_lost_connection();

  int state = display_open;
  display_state.compare_exchange_strong(state, display_lost);

  // Xlib keeps its display lock for the exit that is not coming, and
  // Allegro's X lock is held by the call that failed: both go, so that the
  // main thread's next drawing does not wait for this thread forever. Every
  // later call on the display is a no-op once Xlib has seen the error.
  XUnlockDisplay(display);
  let_go_of_x_lock();
  // This thread (Allegro's input thread) holds its background lock, which
  // Allegro's shutdown waits for, and Allegro joins it there: once main is
  // closing, it may be waiting right there, with the game already finished.
  if (state == display_closing) end_here();
  // Main ends the game at its next step. Should it never come, no lock it
  // waits on is let go: the game ends here, what was recorded kept.
  const auto give_up = std::chrono::steady_clock::now() + parked_at_most;
  while (std::chrono::steady_clock::now() < give_up)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  end_here();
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

void close_display() {
  int state = display_open;
  if (!display_state.compare_exchange_strong(state, display_closing)) leave_after_lost_connection();
  allegro_exit();
}

void leave_after_lost_connection() {
  if (finish_before_leaving) finish_before_leaving();
  std::fprintf(stderr, "polarity: lost the connection to the X display\n");
  std::fflush(stdout);
  std::fflush(stderr);
  _exit(status_lost);
}

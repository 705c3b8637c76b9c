// Preloaded (LD_PRELOAD) into the game by a display test: the game's X
// connection is cut the moment Allegro begins to close, as a display lost
// while the game quits. The cut is a shutdown of the connection's socket,
// which every later read or write of Xlib's fails on, as when the server
// dies. The file named by POLARITY_CUT_MARK is made just before the cut, so
// that the test times the game's end from it.
// clang-format off: xalleg.h needs allegro.h first.
#include <allegro.h>
#include <xalleg.h>
// clang-format on

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>

extern "C" void allegro_exit(void) {
  using Close = void (*)(void);
  static const auto allegro_own = reinterpret_cast<Close>(dlsym(RTLD_NEXT, "allegro_exit"));
  // A second close (atexit's) finds the display gone already.
  if (_xwin.display) {
    // Marked before the cut: the input thread may meet the cut and end the
    // game before this thread runs again.
    if (const char *mark = std::getenv("POLARITY_CUT_MARK"))
      close(open(mark, O_CREAT | O_WRONLY, 0600));
    shutdown(ConnectionNumber(_xwin.display), SHUT_RDWR);
    // Allegro's input thread polls the server every 10 ms: it meets the cut
    // before the close goes on, as it does when the server dies.
    usleep(500 * 1000);
  }
  allegro_own();
}

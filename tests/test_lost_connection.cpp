// The X I/O error handler's contract on the main thread, without a server:
// it finishes (the replay, in the game) first, then one line, then status 1,
// and never returns to Xlib. On Allegro's thread, it lets go of Allegro's X
// lock however often that thread holds it. The rest of its contract on
// Allegro's thread is met on Xvfb, in tests/display/test_lost_display*.cpp.
#include "display/x_connection.h"
#include "stop_requests/stop_requests.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

// After gtest and the standard headers: Xlib's macros (None, Bool, min,
// max) would break them.
// clang-format off: xalleg.h needs allegro.h first.
#include <X11/Xlibint.h>
#include <allegro.h>
#include <xalleg.h>
// clang-format on

namespace {

void finish_for_test() { std::fputs("finished first\n", stderr); }

TEST(LostConnectionDeathTest, OnTheMainThreadTheHandlerFinishesSaysOneLineAndExitsWithOne) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        watch_x_connection(finish_for_test);
        // Xlib hands back the handler it held when given another.
        const XIOErrorHandler handler = XSetIOErrorHandler(nullptr);
        if (handler) handler(nullptr);
        std::fputs("returned\n", stderr);
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(1),
      "^finished first\npolarity: lost the connection to the X display\n$");
}

// Allegro's input thread holds its X lock twice (one call inside another)
// when the connection fails under it; meanwhile the main thread's unlocked
// updates of _xwin.lock_count have left that count at 0. The handler must
// still let go of the lock both times, or the main thread's next drawing
// waits for it until the parked thread gives up and ends the game.
TEST(LostConnectionDeathTest, OnAllegrosThreadTheHandlerLetsGoOfTheXLockHoweverOftenHeld) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        watch_x_connection(nullptr);
        const XIOErrorHandler handler = XSetIOErrorHandler(nullptr);
        _xwin.mutex = _unix_create_mutex();
        // Xlib's own lock is off (no XInitThreads here): a zeroed display
        // lets the handler's XUnlockDisplay do nothing.
        static _XDisplay lost_display{};
        std::thread input([handler] {
          XLOCK();
          XLOCK();
          _xwin.lock_count = 0;
          handler(&lost_display);
        });
        input.detach();
        const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!x_connection_lost && std::chrono::steady_clock::now() < bound)
          std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // Blocks until the handler lets go; the parked thread ends the
        // process after its 5 s with status 1 should it never.
        _unix_lock_mutex(_xwin.mutex);
        std::fputs("the main thread took the X lock\n", stderr);
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(0), "^the main thread took the X lock\n$");
}

}  // namespace

// The X I/O error handler's contract on the main thread, without a server:
// it finishes (the replay, in the game) first, then one line, then status 1,
// and never returns to Xlib. On Allegro's thread it is met on Xvfb, in
// tests/display/test_lost_display.cpp.
#include "display/x_connection.h"
#include "stop_requests/stop_requests.h"

#include <gtest/gtest.h>

// After gtest: Xlib's macros (None, Bool) would break its headers.
#include <X11/Xlib.h>

#include <cstdio>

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

}  // namespace

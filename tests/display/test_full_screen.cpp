// Full screen on large desktops, with a window manager and without: the
// window fills the screen, the picture stands scaled in k x k blocks in its
// middle on black, Alt+Enter and F11 switch to a window and back, nothing is
// grabbed, ESC quits. And the command line, which needs no display.
#include "display_harness.h"
#include "game_fixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <memory>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

const std::string game_binary = POLARITY_BINARY;
const std::string source_dir = POLARITY_SOURCE_DIR;

// What grabs the keyboard as another client would: exit status 0 when
// XGrabKeyboard succeeds, so no grab is held by anyone else.
const char grab_keyboard[] =
    "import ctypes, ctypes.util, sys\n"
    "x = ctypes.cdll.LoadLibrary(ctypes.util.find_library('X11'))\n"
    "x.XOpenDisplay.restype = ctypes.c_void_p\n"
    "x.XDefaultRootWindow.restype = ctypes.c_ulong\n"
    "d = ctypes.c_void_p(x.XOpenDisplay(None))\n"
    "r = ctypes.c_ulong(x.XDefaultRootWindow(d))\n"
    "sys.exit(x.XGrabKeyboard(d, r, 0, 1, 1, 0))\n";

// Moves the mouse pointer to the middle of the screen and reads the cursor
// shown there (XFixes): exit status 0 when every pixel of it is see-through,
// 1 when the pointer shows.
const char pointer_hidden[] =
    "import ctypes, ctypes.util, sys\n"
    "x = ctypes.cdll.LoadLibrary(ctypes.util.find_library('X11'))\n"
    "f = ctypes.cdll.LoadLibrary(ctypes.util.find_library('Xfixes'))\n"
    "class Image(ctypes.Structure):\n"
    "    _fields_ = [('x', ctypes.c_short), ('y', ctypes.c_short),\n"
    "                ('width', ctypes.c_ushort), ('height', ctypes.c_ushort),\n"
    "                ('xhot', ctypes.c_ushort), ('yhot', ctypes.c_ushort),\n"
    "                ('serial', ctypes.c_ulong), ('pixels', ctypes.POINTER(ctypes.c_ulong))]\n"
    "x.XOpenDisplay.restype = ctypes.c_void_p\n"
    "x.XDefaultRootWindow.restype = ctypes.c_ulong\n"
    "f.XFixesGetCursorImage.restype = ctypes.POINTER(Image)\n"
    "d = ctypes.c_void_p(x.XOpenDisplay(None))\n"
    "r = ctypes.c_ulong(x.XDefaultRootWindow(d))\n"
    "w = x.XDisplayWidth(d, 0) // 2\n"
    "h = x.XDisplayHeight(d, 0) // 2\n"
    "x.XWarpPointer(d, 0, r, 0, 0, 0, 0, w, h)\n"
    "x.XSync(d, 0)\n"
    "i = f.XFixesGetCursorImage(d).contents\n"
    "sys.exit(any(i.pixels[k] >> 24 for k in range(i.width * i.height)))\n";

struct Size {
  int w, h;
};

struct Point {
  int x, y;
};

// Generous bounds for a busy machine.
constexpr auto window_bound = std::chrono::seconds(20);
constexpr auto window_manager_bound = std::chrono::seconds(15);

// Waits until the window has the size want, and stands at at when given.
bool wait_for_window(const VirtualDisplay &display, const TempDir &scratch, Size want,
                     std::optional<Point> at = {}) {
  const auto end = std::chrono::steady_clock::now() + window_bound;
  for (;;) {
    const WindowGeometry now = game_window(display, scratch);
    if (now.w == want.w && now.h == want.h && (!at || (now.x == at->x && now.y == at->y)))
      return true;
    if (std::chrono::steady_clock::now() > end) return false;
    pause_ms(200);
  }
}

// The game's window as a failure message shows it.
std::string geometry_of(const VirtualDisplay &display, const TempDir &scratch) {
  const WindowGeometry at = game_window(display, scratch);
  return std::to_string(at.w) + " x " + std::to_string(at.h) + " at " + std::to_string(at.x) +
         "," + std::to_string(at.y) + "; ";
}

// A key for the game's window: under a window manager, sent once that
// window holds the focus (the manager gives it a moment after it maps a
// window; a key before then is not the game's).
void press_for_game(const VirtualDisplay &display, const TempDir &scratch, bool window_manager,
                    const std::string &key) {
  if (window_manager) {
    EXPECT_TRUE(wait_for_focus(display, scratch, 20000)) << "the game's window never had the focus";
  }
  display.hold_key(key, 300);
}

// Starts openbox on the display and waits until it manages the screen (wmctrl
// reads a window manager); null when it did not within the bound.
std::unique_ptr<GameProcess> start_window_manager(const VirtualDisplay &display,
                                                  const TempDir &scratch) {
  auto wm = std::make_unique<GameProcess>("openbox", display.name(), "/", scratch);
  const auto end = std::chrono::steady_clock::now() + window_manager_bound;
  while (display.run({"wmctrl", "-m"}) != 0) {
    if (std::chrono::steady_clock::now() > end) return nullptr;
    pause_ms(100);
  }
  return wm;
}

struct Case {
  const char *what;
  const char *size;
  Size screen;
  int scale;            // full screen
  Size window;          // after Alt+Enter
  bool window_manager;  // openbox
};

void PrintTo(const Case &c, std::ostream *out) { *out << c.what; }

class FullScreenTest : public ::testing::TestWithParam<Case> {};

TEST_P(FullScreenTest, FillsTheScreenScaledSwitchesToAWindowAndBackAndGrabsNothing) {
  const Case c = GetParam();
  start_headless_allegro();
  VirtualDisplay display({c.size});
  ASSERT_TRUE(display.ready()) << "Xvfb did not start";
  TempDir scratch, wm_scratch;
  std::unique_ptr<GameProcess> wm;
  if (c.window_manager) {
    wm = start_window_manager(display, wm_scratch);
    ASSERT_TRUE(wm) << "no window manager";
  }
  // The desktop's own pointer shows, so the check below can tell.
  ASSERT_EQ(display.run({"python3", "-c", pointer_hidden}), 1) << "no pointer to hide";
  GameProcess game(game_binary, display.name(), source_dir, scratch);
  BITMAP *title = load_bitmap((source_dir + "/media/title.bmp").c_str(), nullptr);
  ASSERT_NE(title, nullptr);

  // The title, k x k blocks in the middle of the screen, black around.
  const int left = (c.screen.w - 640 * c.scale) / 2, top = (c.screen.h - 480 * c.scale) / 2;
  double share = 0;
  for (int waited = 0; waited < 15000 && share < 0.95 && game.running(); waited += 250) {
    pause_ms(250);
    BITMAP *shot = display.grab(scratch);
    ASSERT_NE(shot, nullptr);
    share = scaled_title_match(shot, title, c.scale, left, top);
    if (share >= 0.95) {
      for (const auto &[x, y] : {std::pair{2, 2},
                                 {c.screen.w - 3, c.screen.h - 3},
                                 {left - 1, c.screen.h / 2},
                                 {c.screen.w / 2, top - 1}}) {
        const Rgb black = rgb_at(shot, x, y);
        EXPECT_EQ(black.r + black.g + black.b, 0) << "not black at " << x << "," << y;
      }
    }
    destroy_bitmap(shot);
  }
  destroy_bitmap(title);
  ASSERT_GE(share, 0.95) << "no scaled title: " << game.error_output();
  EXPECT_TRUE(wait_for_window(display, scratch, c.screen)) << "full screen not the screen's size";
  if (c.window_manager) {
    const std::string list = scratch.path() + "/list.txt";
    ASSERT_EQ(display.run({"wmctrl", "-l"}, list), 0);
    std::stringstream text;
    text << std::ifstream(list).rdbuf();
    EXPECT_NE(text.str().find("Polarity"), std::string::npos) << "not managed: " << text.str();
  }
  EXPECT_EQ(display.run({"python3", "-c", grab_keyboard}), 0) << "the keyboard is grabbed";
  EXPECT_EQ(display.run({"python3", "-c", pointer_hidden}), 0) << "the pointer shows over the game";

  display.key_down("alt");
  press_for_game(display, scratch, c.window_manager, "Return");
  display.key_up("alt");
  EXPECT_TRUE(wait_for_window(display, scratch, c.window)) << "no window after Alt+Enter: " << game.error_output();
  press_for_game(display, scratch, c.window_manager, "F11");
  EXPECT_TRUE(wait_for_window(display, scratch, c.screen)) << "not full screen after F11: " << geometry_of(display, scratch) << game.error_output();

  EXPECT_TRUE(quit_with_escape(display, game, 10000));
  EXPECT_EQ(game.exit_status(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Desktops, FullScreenTest,
    ::testing::Values(Case{"Hd_NoWm", "1920x1080", {1920, 1080}, 2, {1280, 960}, false},
                      Case{"Hd_Openbox", "1920x1080", {1920, 1080}, 2, {1280, 960}, true},
                      Case{"Uhd_NoWm", "3840x2160", {3840, 2160}, 4, {2560, 1920}, false},
                      Case{"Uhd_Openbox", "3840x2160", {3840, 2160}, 4, {2560, 1920}, true}),
    [](const auto &info) { return std::string(info.param.what); });

// Two monitors of 1920 x 1080: full screen is one of them, 1920 x 1080 with
// the picture in 2 x 2 blocks in its middle, never a window across both.
struct MonitorsCase {
  const char *what;
  Layout layout;
  Point pointer;        // where the mouse pointer is as the game starts
  Point monitor;        // the monitor's corner the game is to fill
  bool window_manager;  // openbox
};

void PrintTo(const MonitorsCase &c, std::ostream *out) { *out << c.what; }

class TwoMonitorsTest : public ::testing::TestWithParam<MonitorsCase> {};

TEST_P(TwoMonitorsTest, FullScreenFillsTheMonitorUnderThePointerAndComesBackThere) {
  const MonitorsCase c = GetParam();
  constexpr Size monitor{1920, 1080}, window{1280, 960};
  constexpr int scale = 2;
  start_headless_allegro();
  VirtualDisplay display({"1920x1080", "1920x1080"}, c.layout);
  ASSERT_TRUE(display.ready()) << "Xvfb or xrandr did not start";
  TempDir scratch, wm_scratch;
  std::unique_ptr<GameProcess> wm;
  if (c.window_manager) {
    wm = start_window_manager(display, wm_scratch);
    ASSERT_TRUE(wm) << "no window manager";
  }
  ASSERT_EQ(display.run(
                {"xdotool", "mousemove", std::to_string(c.pointer.x), std::to_string(c.pointer.y)}),
            0);
  GameProcess game(game_binary, display.name(), source_dir, scratch);
  BITMAP *title = load_bitmap((source_dir + "/media/title.bmp").c_str(), nullptr);
  ASSERT_NE(title, nullptr);

  const int left = c.monitor.x + (monitor.w - 640 * scale) / 2;
  const int top = c.monitor.y + (monitor.h - 480 * scale) / 2;
  double share = 0;
  for (int waited = 0; waited < 15000 && share < 0.95 && game.running(); waited += 250) {
    pause_ms(250);
    BITMAP *shot = display.grab(scratch);
    ASSERT_NE(shot, nullptr);
    share = scaled_title_match(shot, title, scale, left, top);
    destroy_bitmap(shot);
  }
  destroy_bitmap(title);
  ASSERT_GE(share, 0.95) << "no scaled title on the monitor: " << game.error_output();
  EXPECT_TRUE(wait_for_window(display, scratch, monitor, c.monitor))
      << "full screen is not the monitor";

  press_for_game(display, scratch, c.window_manager, "F11");
  EXPECT_TRUE(wait_for_window(display, scratch, window)) << "no window after F11";
  press_for_game(display, scratch, c.window_manager, "F11");
  EXPECT_TRUE(wait_for_window(display, scratch, monitor, c.monitor))
      << "full screen again is not the monitor";

  EXPECT_TRUE(quit_with_escape(display, game, 10000));
  EXPECT_EQ(game.exit_status(), 0);
}

// Xvfb's Xinerama puts both screens at 0,0 on top of each other, so there
// the root window is one monitor's size and the case only shows that the
// game runs under Xinerama proper; RandR monitors side by side are what a
// desktop with two monitors looks like.
INSTANTIATE_TEST_SUITE_P(
    Desktops, TwoMonitorsTest,
    ::testing::Values(
        MonitorsCase{"XineramaScreens", Layout::xinerama_screens, {960, 540}, {0, 0}, false},
        MonitorsCase{"Left_NoWm", Layout::monitors_side_by_side, {960, 540}, {0, 0}, false},
        MonitorsCase{"Right_NoWm", Layout::monitors_side_by_side, {2880, 540}, {1920, 0}, false},
        MonitorsCase{"Left_Openbox", Layout::monitors_side_by_side, {960, 540}, {0, 0}, true},
        MonitorsCase{"Right_Openbox", Layout::monitors_side_by_side, {2880, 540}, {1920, 0}, true}),
    [](const auto &info) { return std::string(info.param.what); });

// --scale N reaches the screen, in a window and full screen, over what the
// mode would choose by itself (2 on this desktop); a factor that does not
// fit gives way to the largest that does, with one warning.
TEST(ScaleOptionTest, TheScaleGivenIsTheScaleShown) {
  VirtualDisplay display({"1920x1080"});
  ASSERT_TRUE(display.ready());
  start_headless_allegro();
  BITMAP *title = load_bitmap((source_dir + "/media/title.bmp").c_str(), nullptr);
  ASSERT_NE(title, nullptr);
  struct Run {
    std::vector<std::string> args;
    Size window;
    int scale;
    bool warns;
  };
  const Run runs[] = {
      {{"--window", "--scale", "1"}, {640, 480}, 1, false},
      {{"--scale", "1"}, {1920, 1080}, 1, false},
      {{"--window", "--scale", "3"}, {1280, 960}, 2, true},
  };
  for (const Run &run : runs) {
    SCOPED_TRACE(run.args[0] + " " + run.args[1]);
    TempDir scratch;
    GameProcess game(game_binary, display.name(), source_dir, scratch, {}, run.args);
    ASSERT_TRUE(wait_for_window(display, scratch, run.window))
        << "the window is not " << run.window.w << " x " << run.window.h << ": "
        << game.error_output();
    const WindowGeometry at = game_window(display, scratch);
    const int left = at.x + (run.window.w - 640 * run.scale) / 2;
    const int top = at.y + (run.window.h - 480 * run.scale) / 2;
    double share = 0;
    for (int waited = 0; waited < 15000 && share < 0.95 && game.running(); waited += 250) {
      BITMAP *shot = display.grab(scratch);
      ASSERT_NE(shot, nullptr);
      share = scaled_title_match(shot, title, run.scale, left, top);
      destroy_bitmap(shot);
      if (share < 0.95) pause_ms(250);
    }
    EXPECT_GE(share, 0.95) << "no title at scale " << run.scale << ": " << game.error_output();
    EXPECT_EQ(game.error_output().find("a scale of 3 does not fit") != std::string::npos, run.warns)
        << game.error_output();
    // Without a window manager a small window may not be under the pointer,
    // and so get no keys: ended as a desktop would end it.
    game.send_signal(SIGTERM);
    EXPECT_TRUE(game.wait_exit(10000));
    EXPECT_EQ(game.exit_status(), 0);
  }
  destroy_bitmap(title);
}

// --help and --version open no display; a wrong argument is status 2.
TEST(CommandLineBinaryTest, HelpAndVersionNeedNoDisplayAndABadOptionIsStatusTwo) {
  struct Run {
    std::vector<std::string> args;
    int status;
  };
  for (const Run &r : {Run{{"--help"}, 0}, Run{{"--version"}, 0}, Run{{"--bogus"}, 2},
                       Run{{"--scale", "x"}, 2}, Run{{"--scale", "0"}, 2}}) {
    SCOPED_TRACE(r.args[0] + (r.args.size() > 1 ? " " + r.args[1] : ""));
    TempDir scratch;
    GameProcess game(game_binary, "", "/", scratch, {}, r.args);
    ASSERT_TRUE(game.wait_exit(10000));
    EXPECT_EQ(game.exit_status(), r.status) << game.error_output();
  }
}

}  // namespace

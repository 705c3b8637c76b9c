// F11 (full screen) from a maximised window comes back to the maximised
// window, under a window manager, not to the window's default size.
#include "display_harness.h"
#include "headless.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

namespace {

const std::string game_binary = POLARITY_BINARY;
const std::string source_dir = POLARITY_SOURCE_DIR;

// A file that cannot be opened yields an empty string.
std::string file_text(const std::string &path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Whether the game's window is maximised both ways, as the window manager
// says in _NET_WM_STATE.
bool maximized(const VirtualDisplay &display, const TempDir &scratch) {
  // The first line of what xdotool prints is taken as the window id; an empty id means that no
  // window titled exactly Polarity was found.
  const std::string ids = scratch.path() + "/ids.txt", state = scratch.path() + "/state.txt";
  display.run({"xdotool", "search", "--name", "^Polarity$"}, ids);
  const std::string id = file_text(ids).substr(0, file_text(ids).find('\n'));
  if (id.empty()) return false;
  display.run({"xprop", "-id", id, "_NET_WM_STATE"}, state);
  const std::string text = file_text(state);
  return text.find("_NET_WM_STATE_MAXIMIZED_VERT") != std::string::npos &&
         text.find("_NET_WM_STATE_MAXIMIZED_HORZ") != std::string::npos;
}

// The condition is tried before each 200 ms pause, so a 15000 ms limit allows up to 75 tries, the
// first of them at once.
template <typename Condition>
bool wait_until(Condition condition, int ms) {
  for (int waited = 0; waited < ms; waited += 200) {
    if (condition()) return true;
    pause_ms(200);
  }
  return false;
}

TEST(MaximizedDisplayTest, F11FromAMaximisedWindowComesBackMaximised) {
  // A 1920x1080 screen makes the full-screen size known and different from the 1280x960 window.
  VirtualDisplay display({"1920x1080"});
  ASSERT_TRUE(display.ready()) << "Xvfb did not start";
  start_headless_allegro();
  TempDir scratch, wm_scratch;
  GameProcess wm("openbox", display.name(), "/", wm_scratch);
  // wmctrl -m succeeds only once a window manager answers, so the game starts under openbox.
  ASSERT_TRUE(wait_until(
      [&] {
        return display.run({"wmctrl", "-m"}) == 0;
      },
      15000))
      << "no window manager";
  GameProcess game(game_binary, display.name(), source_dir, scratch, {}, {"--window"});
  ASSERT_TRUE(wait_for_window_size(display, scratch, 1280, 960, 15000)) << game.error_output();

  const std::string ids = scratch.path() + "/ids.txt";
  display.run({"xdotool", "search", "--name", "^Polarity$"}, ids);
  const std::string id = file_text(ids).substr(0, file_text(ids).find('\n'));
  ASSERT_FALSE(id.empty());
  // wmctrl maximises the window by its id, as a user would through the window manager.
  ASSERT_EQ(display.run({"wmctrl", "-i", "-r", id, "-b", "add,maximized_vert,maximized_horz"}), 0);
  ASSERT_TRUE(wait_until([&] { return maximized(display, scratch); }, 15000));
  // The maximised size must exceed 1280x960 both ways; it is kept to compare against after the
  // return from full screen.
  WindowGeometry before{0, 0, 0, 0};
  ASSERT_TRUE(wait_until(
      [&] {
        before = game_window(display, scratch);
        return before.w > 1280 && before.h > 960;
      },
      15000))
      << "the window was not maximised";

  display.hold_key("F11", 300);
  ASSERT_TRUE(wait_for_window_size(display, scratch, 1920, 1080, 15000)) << "no full screen";
  display.hold_key("F11", 300);
  EXPECT_TRUE(wait_until(
      [&] {
        const WindowGeometry now = game_window(display, scratch);
        // Both the size and the _NET_WM_STATE must match, so a window that is only the same size
        // does not pass.
        return now.w == before.w && now.h == before.h && maximized(display, scratch);
      },
      15000))
      << "back at " << game_window(display, scratch).w << " x " << game_window(display, scratch).h
      << ", not the maximised " << before.w << " x " << before.h;

  EXPECT_TRUE(quit_with_escape(display, game, 10000));
}

}  // namespace

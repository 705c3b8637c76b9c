// Alt+Enter under Wayland's XWayland: weston (headless, with XWayland) is
// the window manager, and it changes a mapped window's full-screen state
// only when asked with EWMH's client message. The window goes from full
// screen to the window's size and back.
#include "display_harness.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <csignal>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

namespace {

const std::string game_binary = POLARITY_BINARY;
const std::string source_dir = POLARITY_SOURCE_DIR;

// weston's headless output, and the game's window on it at the largest
// factor that leaves room for panels (2 on 1080p).
constexpr int output_w = 1920, output_h = 1080;
constexpr int window_w = 1280, window_h = 960;

std::string file_text(const std::string &path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class WaylandDisplayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // weston wants a runtime folder of its own, private to the user.
    runtime = weston_scratch.path() + "/runtime";
    ASSERT_EQ(mkdir(runtime.c_str(), 0700), 0);
    const std::string log = weston_scratch.path() + "/weston.log";
    weston = std::make_unique<GameProcess>(
        "weston", "", weston_scratch.path(), weston_scratch,
        std::vector<std::string>{"XDG_RUNTIME_DIR=" + runtime,
                                 "WAYLAND_DISPLAY=", "WAYLAND_SOCKET="},
        std::vector<std::string>{"--backend=headless-backend.so", "--xwayland",
                                 "--socket=polarity-test", "--idle-time=0",
                                 "--width=" + std::to_string(output_w),
                                 "--height=" + std::to_string(output_h), "--log=" + log});
    // weston names the X display it listens on in its log.
    const std::regex listening("xserver listening on display (:[0-9]+)");
    for (int waited = 0; waited < 20000 && x_display.empty() && weston->running(); waited += 100) {
      std::smatch found;
      const std::string text = file_text(log);
      if (std::regex_search(text, found, listening)) x_display = found[1];
      if (x_display.empty()) pause_ms(100);
    }
    ASSERT_FALSE(x_display.empty()) << "weston with XWayland did not start: " << file_text(log);
  }

  // Runs an X client on weston's X display; its stdout, or "" when it did
  // not end within 10 s.
  std::string x_client(const std::vector<std::string> &command) {
    TempDir scratch;
    GameProcess client(command[0], x_display, scratch.path(), scratch, {},
                       std::vector<std::string>(command.begin() + 1, command.end()));
    if (!client.wait_exit(10000)) return "";
    return client.output();
  }

  // The game's top-level window (the one with the title): its size and
  // whether its _NET_WM_STATE holds full screen.
  struct WindowState {
    int w = 0, h = 0;
    bool fullscreen = false;
    bool operator==(const WindowState &) const = default;
  };
  WindowState window_state() {
    const std::string id = x_client({"xdotool", "search", "--name", "^Polarity$"});
    if (id.empty()) return {};
    const std::string window = id.substr(0, id.find('\n'));
    WindowState state;
    std::smatch found;
    const std::string geometry = x_client({"xwininfo", "-id", window});
    if (std::regex_search(geometry, found, std::regex("Width: ([0-9]+)")))
      state.w = std::stoi(found[1]);
    if (std::regex_search(geometry, found, std::regex("Height: ([0-9]+)")))
      state.h = std::stoi(found[1]);
    state.fullscreen =
        x_client({"xprop", "-id", window, "_NET_WM_STATE"}).find("_NET_WM_STATE_FULLSCREEN") !=
        std::string::npos;
    return state;
  }

  bool wait_for_state(const WindowState &wanted, int ms) {
    for (int waited = 0; waited < ms; waited += 200) {
      if (window_state() == wanted) return true;
      pause_ms(200);
    }
    return false;
  }

  // Waits until keys go to the game: the window holding the focus is one of
  // its own, or, as weston's headless seat leaves the focus to the pointer,
  // the window under the pointer is. weston maps a window anew a moment after
  // a switch, and a key sent before then goes elsewhere. False when ms pass
  // first.
  bool wait_for_keys_to_reach_the_game(int ms) {
    for (int waited = 0; waited < ms; waited += 200) {
      const std::string focused = x_client({"xdotool", "getwindowfocus"});
      std::smatch under;
      const std::string pointer = x_client({"xdotool", "getmouselocation", "--shell"});
      const std::string candidates[] = {
          focused.substr(0, focused.find('\n')),
          std::regex_search(pointer, under, std::regex("WINDOW=([0-9]+)")) ? under[1].str() : ""};
      std::istringstream game(x_client({"xdotool", "search", "--class", "polarity"}));
      for (std::string id; game >> id;)
        for (const std::string &candidate : candidates)
          if (id == candidate) return true;
      pause_ms(200);
    }
    return false;
  }

  // The game's key latch counts Alt+Enter as ENTER goes down with Alt held,
  // however briefly.
  void press_alt_enter() {
    x_client({"xdotool", "keydown", "alt"});
    x_client({"xdotool", "key", "Return"});
    x_client({"xdotool", "keyup", "alt"});
  }

  TempDir weston_scratch;
  std::string runtime, x_display;
  std::unique_ptr<GameProcess> weston;
};

TEST_F(WaylandDisplayTest, AltEnterLeavesFullScreenForTheWindowAndComesBack) {
  TempDir scratch;
  GameProcess game(game_binary, x_display, source_dir, scratch, {}, {"--fullscreen"});
  const WindowState full{output_w, output_h, true}, window{window_w, window_h, false};
  ASSERT_TRUE(wait_for_state(full, 30000)) << "not full screen: " << window_state().w << " x "
                                           << window_state().h << ", " << game.error_output();
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    ASSERT_TRUE(wait_for_keys_to_reach_the_game(30000)) << "keys do not reach full screen";
    press_alt_enter();
    EXPECT_TRUE(wait_for_state(window, 30000))
        << "the window stays " << window_state().w << " x " << window_state().h
        << (window_state().fullscreen ? ", full screen" : "");
    ASSERT_TRUE(wait_for_keys_to_reach_the_game(30000)) << "keys do not reach the window";
    press_alt_enter();
    EXPECT_TRUE(wait_for_state(full, 30000))
        << "full screen is " << window_state().w << " x " << window_state().h
        << (window_state().fullscreen ? "" : ", not in the full-screen state");
  }
  game.send_signal(SIGTERM);
  ASSERT_TRUE(game.wait_exit(30000));
  EXPECT_EQ(game.exit_status(), 0) << game.error_output();
}

}  // namespace

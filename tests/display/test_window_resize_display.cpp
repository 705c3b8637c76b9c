// The window may be resized: the picture takes the largest whole factor
// that fits the new size and stays centred on black. The window names its
// process (_NET_WM_PID).
#include "display_harness.h"
#include "headless.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <sstream>
#include <string>

namespace {

// The game binary's path, given to this test as a compile-time definition.
const std::string game_binary = POLARITY_BINARY;
const std::string source_dir = POLARITY_SOURCE_DIR;

// Reads the whole file into a string; a file that does not open gives an empty string.
std::string file_text(const std::string &path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The game's top-level window (the one with the title), as xdotool finds it.
std::string window_id(const VirtualDisplay &display, const TempDir &scratch) {
  // xdotool's output goes to a file in the scratch folder, and only its first line is kept. The
  // anchored pattern matches only the exact title. No match leaves the id empty.
  const std::string out = scratch.path() + "/id.txt";
  display.run({"xdotool", "search", "--name", "^Polarity$"}, out);
  const std::string text = file_text(out);
  return text.substr(0, text.find('\n'));
}

TEST(WindowResizeDisplayTest, AResizedWindowShowsThePictureAtTheLargestFactorThatFits) {
  VirtualDisplay display({"1920x1080"});
  ASSERT_TRUE(display.ready()) << "Xvfb did not start";
  start_headless_allegro();
  BITMAP *title = load_bitmap((source_dir + "/media/title.bmp").c_str(), nullptr);
  ASSERT_NE(title, nullptr);
  TempDir scratch;
  // At scale 1 the window opens at 640 x 480, and the next line waits for that size before
  // resizing.
  GameProcess game(game_binary, display.name(), source_dir, scratch, {},
                   {"--window", "--scale", "1"});
  ASSERT_TRUE(wait_for_window_size(display, scratch, 640, 480, 15000)) << game.error_output();
  std::string id;
  // The window may exist before it has its title, so the search is retried every 200 ms for up to
  // 5 s.
  for (int waited = 0; waited < 5000 && id.empty(); waited += 200) {
    id = window_id(display, scratch);
    if (id.empty()) pause_ms(200);
  }
  ASSERT_FALSE(id.empty());

  const std::string pid_out = scratch.path() + "/pid.txt";
  display.run({"xprop", "-id", id, "_NET_WM_PID"}, pid_out);
  // xprop must print exactly one line, naming the pid of the process this test started.
  EXPECT_EQ(file_text(pid_out), "_NET_WM_PID(CARDINAL) = " + std::to_string(game.pid()) + "\n");

  struct Case {
    int w, h, scale;
  };
  // The expected factor is the largest whole k with 640k ≤ w and 480k ≤ h. At 1500 x 1000, 3 would
  // need 1920 x 1440, so 2. At 700 x 500, 2 would need 1280 wide, so 1. At 1920 x 1080, 3 would
  // need 1440 high, so 2.
  for (const Case c : {Case{1500, 1000, 2}, Case{700, 500, 1}, Case{1920, 1080, 2}}) {
    SCOPED_TRACE(testing::Message() << c.w << " x " << c.h);
    ASSERT_EQ(display.run({"xdotool", "windowsize", id, std::to_string(c.w), std::to_string(c.h)}),
              0);
    // The picture's offset inside the window, e.g. 1500 x 1000 at factor 2: left (1500 − 1280) / 2
    // = 110, top (1000 − 960) / 2 = 20.
    const int left = (c.w - 640 * c.scale) / 2, top = (c.h - 480 * c.scale) / 2;
    double share = 0;
    // Redrawing after a resize takes time, so the check polls every 250 ms for up to 10 s. It
    // stops once 95% of the title matches, or when the game has exited.
    for (int waited = 0; waited < 10000 && share < 0.95 && game.running(); waited += 250) {
      pause_ms(250);
      const WindowGeometry at = game_window(display, scratch);
      BITMAP *shot = display.grab(scratch);
      ASSERT_NE(shot, nullptr);
      share = scaled_title_match(shot, title, c.scale, at.x + left, at.y + top);
      destroy_bitmap(shot);
    }
    EXPECT_GE(share, 0.95) << "no title at " << c.scale << " x " << c.scale
                           << " in the middle of the window";
  }
  // The game must end on SIGTERM within 5 s, with status 0.
  game.send_signal(SIGTERM);
  EXPECT_TRUE(game.wait_exit(5000));
  EXPECT_EQ(game.exit_status(), 0) << game.error_output();
  destroy_bitmap(title);
}

}  // namespace

// A tap with no time between press and release (xdotool's key) is never
// lost: ESC tapped on the title quits every time.
#include "display_harness.h"
#include "headless.h"

#include <gtest/gtest.h>

#include <string>

namespace {

const std::string game_binary = POLARITY_BINARY;
const std::string source_dir = POLARITY_SOURCE_DIR;

TEST(KeyTapsDisplayTest, EscTappedOnTheTitleQuitsTenTimesInTen) {
  VirtualDisplay display;
  ASSERT_TRUE(display.ready()) << "Xvfb did not start";
  start_headless_allegro();
  BITMAP *title = load_bitmap((source_dir + "/media/title.bmp").c_str(), nullptr);
  ASSERT_NE(title, nullptr);
  constexpr int runs = 10;
  int quit = 0;
  for (int run = 0; run < runs; ++run) {
    SCOPED_TRACE(run);
    TempDir scratch;
    GameProcess game(game_binary, display.name(), source_dir, scratch);
    ASSERT_TRUE(wait_for_title(display, game, scratch, title, 15000))
        << "no title: " << game.error_output();
    ASSERT_EQ(display.run({"xdotool", "key", "Escape"}), 0);
    // Generous: a lost tap never quits, however long the wait.
    if (game.wait_exit(15000) && game.exit_status() == 0)
      ++quit;
    else
      ADD_FAILURE() << "the tap did not quit: " << game.error_output();
  }
  EXPECT_EQ(quit, runs);
  destroy_bitmap(title);
}

}  // namespace

// Two copies of the real game at once with one home, each on a display of
// its own: each changes a setting, both quit at the same moment, and the
// settings file keeps both changes and the player's own lines.
#include "display_harness.h"
#include "headless.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

const std::string game_binary = POLARITY_BINARY;
const std::string source_dir = POLARITY_SOURCE_DIR;

// The second copy's desktop: larger than the picture, so that leaving full
// screen shows as a smaller window.
const std::string second_screen = "1280x1024";
constexpr int second_w = 1280;

TEST(TwoCopiesDisplayTest, SoundFromOneAndWindowFromTheOtherAreBothKept) {
  TempDir scratch;
  VirtualDisplay first_display, second_display({second_screen});
  ASSERT_TRUE(first_display.ready() && second_display.ready()) << "Xvfb did not start";
  start_headless_allegro();
  BITMAP *title = load_bitmap((source_dir + "/media/title.bmp").c_str(), nullptr);
  ASSERT_NE(title, nullptr);

  const std::string folder = scratch.path() + "/home/.config/polarity";
  fs::create_directories(folder);
  const std::string file = folder + "/polarity.cfg";
  const std::string mine = "# the keys we play with\n[keys]\npause = KEY_O\n";
  std::ofstream(file) << mine;

  // Each its own replay folder, so that only the settings file is shared.
  GameProcess first(game_binary, first_display.name(), source_dir, scratch,
                    {"XDG_STATE_HOME=" + scratch.path() + "/state1"});
  GameProcess second(game_binary, second_display.name(), source_dir, scratch,
                     {"XDG_STATE_HOME=" + scratch.path() + "/state2"});
  ASSERT_TRUE(wait_for_title(first_display, first, scratch, title, 15000)) << first.error_output();
  EXPECT_TRUE(wait_for_window_size(second_display, scratch, second_w, 1024, 15000))
      << second.error_output();

  first_display.tap_key("m");
  second_display.tap_key("F11");
  bool windowed = false;
  for (int waited = 0; waited < 30000 && !windowed; waited += 100) {
    windowed = game_window(second_display, scratch).w > 0 &&
               game_window(second_display, scratch).w < second_w;
    if (!windowed) pause_ms(100);
  }
  EXPECT_TRUE(windowed) << "F11 did not leave full screen";
  // With no window manager the keys go to the window under the pointer.
  const WindowGeometry at = game_window(second_display, scratch);
  second_display.run(
      {"xdotool", "mousemove", std::to_string(at.x + at.w / 2), std::to_string(at.y + at.h / 2)});
  // M has been read once its notice shows, white at the top of the picture.
  BITMAP *noticed = wait_for_screen(
      first_display, first, scratch,
      [](BITMAP *shot) {
        int white = 0;
        for (int y = 26; y < 42; ++y)
          for (int x = 0; x < 640; ++x) white += (getpixel(shot, x, y) & 0xFFFFFF) == 0xFFFFFF;
        return white > 100;
      },
      30000);
  EXPECT_NE(noticed, nullptr) << "no notice after M: " << first.error_output();
  if (noticed) destroy_bitmap(noticed);

  // Both quit at once, so that their writes meet.
  first_display.key_down("Escape");
  second_display.key_down("Escape");
  const bool first_ended = first.wait_exit(30000);
  const bool second_ended = second.wait_exit(30000);
  first_display.key_up("Escape");
  second_display.key_up("Escape");
  ASSERT_TRUE(first_ended) << "ESC did not quit the first";
  ASSERT_TRUE(second_ended) << "ESC did not quit the second";
  EXPECT_EQ(first.exit_status(), 0);
  EXPECT_EQ(second.exit_status(), 0);
  EXPECT_EQ(first.error_output(), "");
  EXPECT_EQ(second.error_output(), "");

  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  const std::string kept = text.str();
  EXPECT_EQ(kept.compare(0, mine.size(), mine), 0) << "the player's lines: " << kept;
  EXPECT_NE(kept.find("[sound]\nenabled = no\n"), std::string::npos) << kept;
  EXPECT_NE(kept.find("[display]\nfullscreen = no\n"), std::string::npos) << kept;
  destroy_bitmap(title);
}

}  // namespace

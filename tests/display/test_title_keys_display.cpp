// The title on a real display names the keys as the settings file sets
// them, and without a file is the shipped picture pixel for pixel.
#include "display_harness.h"
#include "game_fixture.h"
#include "screen_reading.h"
#include "settings/settings.h"
#include "title/title_keys.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

const std::string game_binary = POLARITY_BINARY;
const std::string source_dir = POLARITY_SOURCE_DIR;

class TitleKeysDisplayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(display.ready()) << "Xvfb did not start";
    start_headless_allegro();
    shipped = load_bitmap((source_dir + "/media/title.bmp").c_str(), nullptr);
    ASSERT_NE(shipped, nullptr);
    fs::create_directories(config_dir());
  }
  void TearDown() override {
    if (shipped) destroy_bitmap(shipped);
    settings = Settings{};
  }
  std::string config_dir() const { return scratch.path() + "/home/.config/polarity"; }

  // Starts the game, waits until it shows want where the title stands and
  // returns the share of want's opaque pixels found there; quits with ESC.
  double title_shown(BITMAP *want) {
    GameProcess game(game_binary, display.name(), source_dir, scratch);
    const int left = 320 - want->w / 2, top = 240 - want->h / 2;
    double share = 0;
    for (int waited = 0; waited < 15000 && share < 1 && game.running(); waited += 250) {
      BITMAP *shot = display.grab(scratch);
      if (!shot) break;
      share = picture_match(shot, want, left, top);
      destroy_bitmap(shot);
      if (share < 1) pause_ms(250);
    }
    EXPECT_EQ(game.error_output(), "") << "the file gave warnings";
    EXPECT_TRUE(quit_with_escape(display, game, 3000));
    return share;
  }

  BITMAP *shipped = nullptr;
  TempDir scratch;
  VirtualDisplay display;
};

TEST_F(TitleKeysDisplayTest, WithoutSettingsTheTitleIsTheShippedPicturePixelForPixel) {
  EXPECT_EQ(title_shown(shipped), 1.0);
}

TEST_F(TitleKeysDisplayTest, SwappedKeysAreNamedOnTheTitle) {
  std::ofstream(config_dir() + "/polarity.cfg") << "[keys]\n"
                                                   "p1_up_left = RIGHT\n"
                                                   "p1_down_right = LEFT\n"
                                                   "p2_up_left = D\n"
                                                   "p2_down_right = A\n";
  // The title as the game draws it with those keys, here.
  settings.keys[control_p1_up_left] = KEY_RIGHT;
  settings.keys[control_p1_down_right] = KEY_LEFT;
  settings.keys[control_p2_up_left] = KEY_D;
  settings.keys[control_p2_down_right] = KEY_A;
  ASSERT_EQ(title_key_text(TitleLine::player1), "RIGHT / LEFT");
  ASSERT_EQ(title_key_text(TitleLine::player2), "D / A");
  BITMAP *swapped = create_bitmap_ex(32, shipped->w, shipped->h);
  blit(shipped, swapped, 0, 0, 0, 0, shipped->w, shipped->h);
  name_keys_on_title(swapped);
  // Both players' key lines are drawn anew, and nothing else.
  int changed = 0;
  for (int y = 0; y < shipped->h; ++y)
    for (int x = 0; x < shipped->w; ++x)
      if (getpixel(swapped, x, y) != getpixel(shipped, x, y)) {
        ++changed;
        EXPECT_TRUE((y >= 138 && y < 159) || (y >= 188 && y < 209)) << x << "," << y;
      }
  EXPECT_GT(changed, 500);

  EXPECT_EQ(title_shown(swapped), 1.0) << "the title does not name the swapped keys";
  destroy_bitmap(swapped);
}

}  // namespace

// The options screen with the real game on a real X display, as a player
// uses it: opened from the title with O, a key changed by pressing it, the
// volume and the scale changed, left with ESC; each change seen on the
// screen and in the settings file, the rest of the file untouched. From
// the pause, the same game stands still under it and goes on after.
#include "display/scaling.h"
#include "display_harness.h"
#include "game_fixture.h"
#include "options/options_screen.h"
#include "screen_reading.h"
#include "settings/settings.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

const std::string game_binary = POLARITY_BINARY;
const std::string source_dir = POLARITY_SOURCE_DIR;

// Generous: the machine may be busy.
constexpr int screen_wait_ms = 15000;

class OptionsDisplayTest : public ::testing::Test {
 protected:
  explicit OptionsDisplayTest(const std::string &size = "1366x768")
      : display(std::vector<std::string>{size}) {}
  void SetUp() override {
    ASSERT_TRUE(display.ready()) << "Xvfb did not start";
    start_headless_allegro();
    fs::create_directories(config_dir());
    title = load_bitmap((source_dir + "/media/title.bmp").c_str(), nullptr);
    ASSERT_NE(title, nullptr);
  }
  void TearDown() override {
    if (title) destroy_bitmap(title);
    settings = Settings{};
  }
  std::string config_file() const { return config_dir() + "/polarity.cfg"; }
  std::string config_dir() const { return scratch.path() + "/home/.config/polarity"; }
  std::string read_config() const {
    std::ifstream in(config_file());
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  // Polls screenshots until want stands at (left, top) pixel for pixel;
  // false when the game ends first or the wait runs out.
  bool wait_for_picture(GameProcess &game, BITMAP *want, int left, int top) {
    for (int waited = 0; waited < screen_wait_ms && game.running(); waited += 100) {
      BITMAP *shot = display.grab(scratch);
      if (!shot) return false;
      const double share = picture_match(shot, want, left, top);
      destroy_bitmap(shot);
      if (share == 1.0) return true;
      pause_ms(100);
    }
    return false;
  }

  // The options screen as the game draws it for s and view, placed as p
  // places the picture.
  BITMAP *options_picture(const Settings &s, const OptionsView &view, const Placement &p) {
    BITMAP *picture = create_bitmap_ex(32, 640, 480);
    draw_options(picture, s, view);
    if (!p.filled) return picture;
    BITMAP *filled = create_bitmap_ex(32, p.width, p.height);
    fill_picture(picture, filled, 0, 0, p.width, p.height);
    destroy_bitmap(picture);
    return filled;
  }

  // Taps key and waits for the options screen to show s and view.
  void tap_and_see(GameProcess &game, const std::string &key, const Settings &s,
                   const OptionsView &view, const Placement &p) {
    display.hold_key(key, 80);
    BITMAP *want = options_picture(s, view, p);
    EXPECT_TRUE(wait_for_picture(game, want, p.left, p.top))
        << "after " << key << ": row " << view.row << ", said \"" << view.said << "\"";
    destroy_bitmap(want);
  }

  TempDir scratch;
  VirtualDisplay display;
  BITMAP *title = nullptr;
};

TEST_F(OptionsDisplayTest, FromTheTitleAKeyTheVolumeAndTheScaleChangeOnScreenAndInTheFile) {
  const std::string before = "# my own words, kept\n[game]\npartner = no\n\n[keys]\n# arrows\n";
  std::ofstream(config_file()) << before;
  GameProcess game(game_binary, display.name(), source_dir, scratch);
  // Full screen on 1366 x 768 at the largest whole factor, 1: centred.
  const Placement whole = centre_picture(640, 480, 1, 1366, 768);
  ASSERT_TRUE(wait_for_picture(game, title, whole.left + 320 - title->w / 2,
                               whole.top + 240 - title->h / 2))
      << "no title: " << game.error_output();

  Settings s;
  OptionsView view;
  tap_and_see(game, "o", s, view, whole);
  // ENTER on the first row waits for a key; Q becomes it.
  view.waiting_for_key = true;
  tap_and_see(game, "Return", s, view, whole);
  view.waiting_for_key = false;
  s.keys[control_p1_up_left] = KEY_Q;
  view.said = "Player 1 up / left: Q";
  tap_and_see(game, "q", s, view, whole);
  // RIGHT is player 1's other key: taken, it is swapped, never lost.
  view.waiting_for_key = true;
  view.said.clear();
  tap_and_see(game, "Return", s, view, whole);
  view.waiting_for_key = false;
  s.keys[control_p1_up_left] = KEY_RIGHT;
  s.keys[control_p1_down_right] = KEY_Q;
  view.said = "RIGHT was Player 1 down / right's key: swapped, Player 1 down / right now Q";
  tap_and_see(game, "Right", s, view, whole);
  // Down to the volume, three steps down.
  while (view.row < row_volume) {
    ++view.row;
    tap_and_see(game, "Down", s, view, whole);
  }
  view.said.clear();
  for (const int volume : {90, 80, 70}) {
    s.volume = volume;
    tap_and_see(game, "Left", s, view, whole);
  }
  // Down to the scale: 1, then fill.
  while (view.row < row_scale) {
    ++view.row;
    tap_and_see(game, "Down", s, view, whole);
  }
  s.scale = 1;
  tap_and_see(game, "Right", s, view, whole);
  s.scale = fill_scale;
  const Placement filled = fill_placement(640, 480, 1366, 768);
  ASSERT_EQ(filled.height, 768);
  tap_and_see(game, "Right", s, view, filled);

  // Each change is in the file already, the player's own lines untouched.
  const std::string written = read_config();
  EXPECT_EQ(written,
            "# my own words, kept\n[game]\npartner = no\n\n[keys]\n# arrows\np1_up_left = RIGHT\n"
            "p1_down_right = Q\n\n[sound]\nvolume = 70\n\n[display]\nscale = fill\n")
      << written;

  // ESC leaves for the title; ESC there quits.
  display.hold_key("Escape", 150);
  BITMAP *last = options_picture(s, view, filled);
  bool left = false;
  for (int waited = 0; waited < screen_wait_ms && !left && game.running(); waited += 100) {
    pause_ms(100);
    BITMAP *shot = display.grab(scratch);
    ASSERT_NE(shot, nullptr);
    left = picture_match(shot, last, filled.left, filled.top) < 1.0;
    destroy_bitmap(shot);
  }
  destroy_bitmap(last);
  EXPECT_TRUE(left) << "ESC did not leave the options";
  EXPECT_TRUE(game.running()) << "the ESC that left the options quit the game";
  EXPECT_TRUE(quit_with_escape(display, game, 20000)) << game.error_output();
  EXPECT_EQ(read_config(), written) << "the end of the game changed the file";
}

class OptionsFromPauseTest : public OptionsDisplayTest {
 protected:
  OptionsFromPauseTest() : OptionsDisplayTest("640x480") {}
};

TEST_F(OptionsFromPauseTest, TheSameGameStandsStillUnderTheOptionsAndGoesOn) {
  GameProcess game(game_binary, display.name(), source_dir, scratch);
  ASSERT_TRUE(start_play(display, game, scratch, title)) << game.error_output();
  display.hold_key("p", 150);
  // The pause picture, once it stands.
  BITMAP *paused = nullptr;
  for (int waited = 0; waited < screen_wait_ms && !paused; waited += 200) {
    pause_ms(200);
    BITMAP *a = display.grab(scratch);
    pause_ms(200);
    BITMAP *b = display.grab(scratch);
    ASSERT_TRUE(a && b);
    if (picture_match(b, a, 0, 0) == 1.0 && read_score(b).has_value()) {
      paused = b;
    } else {
      destroy_bitmap(b);
    }
    destroy_bitmap(a);
  }
  ASSERT_NE(paused, nullptr) << "the pause never stood still";
  const Placement whole = centre_picture(640, 480, 1, 640, 480);
  tap_and_see(game, "o", Settings{}, OptionsView{}, whole);
  display.hold_key("Escape", 150);
  EXPECT_TRUE(wait_for_picture(game, paused, 0, 0)) << "the pause did not come back as it was";
  EXPECT_TRUE(game.running()) << "ESC leaving the options quit the game";
  // P goes on: the field moves again, in play.
  display.hold_key("p", 150);
  bool moving = false;
  for (int waited = 0; waited < screen_wait_ms && !moving && game.running(); waited += 200) {
    pause_ms(200);
    BITMAP *shot = display.grab(scratch);
    ASSERT_NE(shot, nullptr);
    moving = picture_match(shot, paused, 0, 0) < 0.99 && read_score(shot).has_value();
    destroy_bitmap(shot);
  }
  EXPECT_TRUE(moving) << "the game did not go on after the pause";
  destroy_bitmap(paused);
  EXPECT_TRUE(quit_with_escape(display, game, 20000));
}

}  // namespace

// Pause, the settings file, M and F12 with the real game on a real X
// display, judged from screenshots and the files it leaves.
#include "display_harness.h"
#include "game_fixture.h"
#include "pause/pause.h"
#include "screen_reading.h"
#include "settings/settings.h"
#include "title/title_keys.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

const std::string game_binary = POLARITY_BINARY;
const std::string source_dir = POLARITY_SOURCE_DIR;

// The pause lines' band (the line and F2's under it): the middle of the
// width, around two thirds down.
constexpr int band_top = 300, band_bottom = 350;

// The band of the line that says what F12 or M did, at the top, over the
// screen only as the pause lines are.
constexpr int notice_band_top = 26, notice_band_bottom = 42;

// Pure white pixels of the rows [top, bottom) of a 640 x 480 picture.
int white_rows(BITMAP *shot, int top, int bottom) {
  int white = 0;
  for (int y = top; y < bottom; ++y)
    for (int x = 0; x < 640; ++x) white += (getpixel(shot, x, y) & 0xFFFFFF) == 0xFFFFFF;
  return white;
}

// The pause line, or a notice, as white lettering in its band.
bool pause_line_shown(BITMAP *shot) { return white_rows(shot, band_top, band_bottom) > 100; }
bool notice_shown(BITMAP *shot) {
  return white_rows(shot, notice_band_top, notice_band_bottom) > 100;
}

// Generous bounds for what a busy machine may take: they only end a test
// that fails.
constexpr int seen_ms = 30000, quit_ms = 30000;

class ControlsDisplayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(display.ready()) << "Xvfb did not start";
    start_headless_allegro();
    title = load_bitmap((source_dir + "/media/title.bmp").c_str(), nullptr);
    ASSERT_NE(title, nullptr);
    fs::create_directories(config_dir());
    fs::create_directories(pictures_dir());
  }
  void TearDown() override {
    if (title) destroy_bitmap(title);
  }
  std::string home() const { return scratch.path() + "/home"; }
  std::string config_dir() const { return home() + "/.config/polarity"; }
  std::string config_file() const { return config_dir() + "/polarity.cfg"; }
  std::string pictures_dir() const { return home() + "/Pictures"; }
  std::string read_config() const {
    std::ifstream in(config_file());
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  GameProcess start_game() { return GameProcess(game_binary, display.name(), source_dir, scratch); }
  void wait_for_title(GameProcess &game) {
    ASSERT_TRUE(::wait_for_title(display, game, scratch, title, 15000))
        << "no title within 15 s: " << game.error_output();
  }
  // From the title into play, past the day card.
  void start_play(GameProcess &game) {
    ASSERT_TRUE(::start_play(display, game, scratch, title))
        << "no play after the title and the day card: " << game.error_output();
  }

  // Taps P and waits for the pause line to show.
  void press_pause(GameProcess &game) {
    display.tap_key("p");
    BITMAP *paused = wait_for_screen(display, game, scratch, pause_line_shown, seen_ms);
    ASSERT_NE(paused, nullptr) << "no pause line: " << game.error_output();
    destroy_bitmap(paused);
  }
  // Taps a key and waits for its notice at the top; the shot that shows
  // it (the caller destroys), or a failure.
  BITMAP *press_for_notice(GameProcess &game, const std::string &key) {
    display.tap_key(key);
    BITMAP *shown = wait_for_screen(display, game, scratch, notice_shown, seen_ms);
    EXPECT_NE(shown, nullptr) << "no notice after " << key << ": " << game.error_output();
    return shown;
  }

  BITMAP *title = nullptr;
  TempDir scratch;
  VirtualDisplay display;
};

// Pixels of the 640 x 480 picture that differ between two shots, outside
// and inside the pause line's band.
struct Differences {
  int outside, inside;
};
Differences differences(BITMAP *a, BITMAP *b) {
  Differences d{0, 0};
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 640; ++x)
      if (getpixel(a, x, y) != getpixel(b, x, y))
        ++((y >= band_top && y < band_bottom) || (y >= notice_band_top && y < notice_band_bottom)
               ? d.inside
               : d.outside);
  return d;
}

int lit_pixels_outside_band(BITMAP *shot) {
  int lit = 0;
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 640; ++x) {
      if (y >= band_top && y < band_bottom) continue;
      const Rgb c = rgb_at(shot, x, y);
      if (c.r + c.g + c.b > 0) ++lit;
    }
  return lit;
}

TEST_F(ControlsDisplayTest, PStandsThePlayStillAndPGoesOnWithTheTrails) {
  GameProcess game = start_game();
  start_play(game);
  BITMAP *playing = display.grab(scratch);
  press_pause(game);
  BITMAP *first = display.grab(scratch);
  // Not a wait for anything: the span over which a still picture is judged,
  // in which play would move the field many times over.
  pause_ms(1000);
  BITMAP *second = display.grab(scratch);
  ASSERT_TRUE(playing && first && second);

  const Differences still = differences(first, second);
  EXPECT_EQ(still.outside, 0) << "the field moved or faded in the pause";
  EXPECT_EQ(still.inside, 0);
  EXPECT_EQ(read_score(first), read_score(second));
  EXPECT_TRUE(read_score(first).has_value()) << "the score bar is shown in the pause";
  EXPECT_GT(differences(playing, first).inside, 100) << "no pause line";
  const int lit_in_pause = lit_pixels_outside_band(second);
  EXPECT_GT(lit_in_pause, 1000) << "trails to keep";

  // Going on: the line is gone and the trails are there to fade on.
  display.key_down("p");
  BITMAP *going = display.grab(scratch);
  display.key_up("p");
  ASSERT_NE(going, nullptr);
  EXPECT_GT(lit_pixels_outside_band(going), lit_in_pause / 2) << "trails lost in the pause";
  BITMAP *later = wait_for_screen(
      display, game, scratch,
      [second](BITMAP *shot) { return differences(second, shot).outside > 100; }, seen_ms);
  EXPECT_NE(later, nullptr) << "play did not go on";

  for (BITMAP *shot : {playing, first, second, going, later})
    if (shot) destroy_bitmap(shot);
  ASSERT_TRUE(quit_with_escape(display, game, quit_ms));
  EXPECT_EQ(game.exit_status(), 0);
}

TEST_F(ControlsDisplayTest, EscQuitsInThePause) {
  GameProcess game = start_game();
  start_play(game);
  press_pause(game);
  ASSERT_TRUE(quit_with_escape(display, game, quit_ms)) << "ESC in the pause did not quit";
  EXPECT_EQ(game.exit_status(), 0);
}

TEST_F(ControlsDisplayTest, F12SavesThePictureOnTheScreenAsPng) {
  GameProcess game = start_game();
  start_play(game);
  press_pause(game);  // a still picture to compare with
  // The notice names the file once it is written.
  BITMAP *shown = press_for_notice(game, "F12");
  ASSERT_NE(shown, nullptr);
  std::vector<fs::path> pngs;
  for (const auto &entry : fs::directory_iterator(pictures_dir())) pngs.push_back(entry.path());
  ASSERT_EQ(pngs.size(), 1u) << game.error_output();
  EXPECT_TRUE(pngs[0].filename().string().starts_with("polarity-"));

  // The PNG read back through ImageMagick's BMP, as the screen is.
  const std::string bmp = scratch.path() + "/shot.bmp";
  ASSERT_EQ(std::system(("convert '" + pngs[0].string() + "' BMP3:'" + bmp + "'").c_str()), 0);
  BITMAP *saved = load_bitmap(bmp.c_str(), nullptr);
  ASSERT_NE(saved, nullptr);
  ASSERT_EQ(saved->w, 640);
  ASSERT_EQ(saved->h, 480);
  // The shot is the game's picture: the pause line and the line that names
  // the file are over the screen only.
  const Differences d = differences(saved, shown);
  EXPECT_EQ(d.outside, 0);
  EXPECT_GT(d.inside, 100);
  EXPECT_GT(white_rows(shown, notice_band_top, notice_band_bottom), 100)
      << "no line names the file on the screen";
  destroy_bitmap(saved);
  destroy_bitmap(shown);
  ASSERT_TRUE(quit_with_escape(display, game, quit_ms));
}

TEST_F(ControlsDisplayTest, MIsRememberedAcrossARestartAndKeysComeFromTheFile) {
  {
    GameProcess game = start_game();
    wait_for_title(game);
    BITMAP *sound_off = press_for_notice(game, "m");
    ASSERT_NE(sound_off, nullptr);
    destroy_bitmap(sound_off);
    ASSERT_TRUE(quit_with_escape(display, game, quit_ms));
    EXPECT_EQ(game.exit_status(), 0);
  }
  std::string text = read_config();
  EXPECT_EQ(text, "[sound]\nenabled = no\n") << "only what the player changed is written";

  // The file is read at the next start: M turns the sound back on, and a
  // quit key of the player's choice ends the game.
  {
    text += "\n[keys]\nquit = KEY_Q\n";
    std::ofstream(config_file()) << text;
    GameProcess game = start_game();
    wait_for_title(game);
    // ESC first, then M: once M's notice shows, ESC has been read too.
    display.tap_key("Escape");
    BITMAP *sound_on = press_for_notice(game, "m");
    EXPECT_TRUE(game.running()) << "ESC no longer quits";
    ASSERT_NE(sound_on, nullptr);
    destroy_bitmap(sound_on);
    display.tap_key("q");
    ASSERT_TRUE(game.wait_exit(quit_ms)) << "Q did not quit";
    EXPECT_EQ(game.exit_status(), 0);
  }
  text = read_config();
  EXPECT_NE(text.find("enabled = yes"), std::string::npos) << text;
  EXPECT_NE(text.find("quit = KEY_Q"), std::string::npos)
      << "kept as the player wrote it: " << text;
}

// Where each magnet stands on a screenshot.
struct Magnets {
  Found first, second;
};

// Both magnets on a fresh screenshot; a ball drawn over one hides it for a
// moment, so a few shots are tried. nullopt when none showed both.
std::optional<Magnets> magnets_on_screen(const VirtualDisplay &display, const TempDir &scratch,
                                         BITMAP *const magnet[2]) {
  for (int attempt = 0; attempt < 10; ++attempt) {
    BITMAP *shot = display.grab(scratch);
    if (!shot) return std::nullopt;
    const auto first = find_picture_on(shot, magnet[0], 0.6);
    const auto second = find_picture_on(shot, magnet[1], 0.6);
    destroy_bitmap(shot);
    if (first && second) return Magnets{*first, *second};
    pause_ms(50);
  }
  return std::nullopt;
}

// How far a magnet went between two shots, in pixels.
double moved(const Found &from, const Found &to) {
  return std::hypot(to.x - from.x, to.y - from.y);
}

// How many times further the steered magnet goes than the one it pulls.
// About 2 when the shot follows the key at once; on a busy machine the shot
// comes late and the other magnet has followed on the tether meanwhile
// (24 px against 13 seen). The wrong magnet steered goes less far than the
// other, below 1.
constexpr double steered_lead = 1.25;

// The players' keys swapped in the file: the second player's keys (RIGHT)
// steer the second, green magnet, and D the first.
TEST_F(ControlsDisplayTest, SwappedKeysInTheFileSteerTheOtherMagnet) {
  std::ofstream(config_file()) << "[keys]\n"
                                  "p1_up_left = A\n"
                                  "p1_down_right = D\n"
                                  "p2_up_left = LEFT\n"
                                  "p2_down_right = RIGHT\n";
  // The title names the keys as the file sets them.
  settings.keys[control_p1_up_left] = KEY_A;
  settings.keys[control_p1_down_right] = KEY_D;
  settings.keys[control_p2_up_left] = KEY_LEFT;
  settings.keys[control_p2_down_right] = KEY_RIGHT;
  name_keys_on_title(title);
  settings = Settings{};
  BITMAP *magnet[2];
  for (int i = 0; i < 2; ++i) {
    const std::string path = source_dir + "/media/magnet" + std::to_string(i + 1) + ".bmp";
    magnet[i] = load_bitmap(path.c_str(), nullptr);
    ASSERT_NE(magnet[i], nullptr) << path;
  }
  // Each key from rest, in a game of its own. The magnets pull on each
  // other, so the one not steered may follow a little: the steered one goes
  // down and to the right, and much further.
  struct Case {
    const char *key;
    int steered;  // 0: the first magnet, 1: the second
  };
  for (const Case &c : {Case{"Right", 1}, Case{"d", 0}}) {
    SCOPED_TRACE(c.key);
    GameProcess game = start_game();
    start_play(game);
    if (HasFatalFailure()) break;
    EXPECT_EQ(game.error_output(), "") << "the file gave warnings";
    const auto start = magnets_on_screen(display, scratch, magnet);
    // The input itself, not a wait: the key held for 0.6 s of steering,
    // whose effect is judged after.
    display.hold_key(c.key, 600);
    const auto after = magnets_on_screen(display, scratch, magnet);
    EXPECT_TRUE(start && after) << "the magnets are not both on screen";
    if (start && after) {
      const Found &from = c.steered ? start->second : start->first;
      const Found &to = c.steered ? after->second : after->first;
      const Found &other_from = c.steered ? start->first : start->second;
      const Found &other_to = c.steered ? after->first : after->second;
      EXPECT_GT(to.x, from.x + 5) << "not pushed right";
      EXPECT_GT(to.y, from.y) << "not pushed down";
      EXPECT_GT(moved(from, to), steered_lead * moved(other_from, other_to))
          << "the other magnet moved as much";
    }
    EXPECT_TRUE(quit_with_escape(display, game, quit_ms));
    EXPECT_EQ(game.exit_status(), 0);
  }
  for (BITMAP *picture : magnet) destroy_bitmap(picture);
}

// A desktop large enough that full screen (the whole screen, the picture
// scaled 2 x 2 in its middle) and the window (the picture at 2 x 2) differ
// in size.
const std::string large_screen = "1920x1080";
constexpr int large_w = 1920, large_h = 1080;
constexpr int large_scale = 2;
constexpr int window_w = 640 * large_scale, window_h = 480 * large_scale;
constexpr int full_left = (large_w - window_w) / 2, full_top = (large_h - window_h) / 2;

// Waits for the game's window to be w x h with the title shown scaled in
// it: the game reads its keys from then on.
void wait_for_scaled_title(const VirtualDisplay &display, GameProcess &game, const TempDir &scratch,
                           BITMAP *title, int w, int h) {
  ASSERT_TRUE(wait_for_window_size(display, scratch, w, h, 15000))
      << "the window is not " << w << " x " << h << ": " << game.error_output();
  const WindowGeometry at = game_window(display, scratch);
  const int left = at.x + (w - window_w) / 2, top = at.y + (h - window_h) / 2;
  double share = 0;
  for (int waited = 0; waited < 15000 && share < 0.95 && game.running(); waited += 250) {
    BITMAP *shot = display.grab(scratch);
    ASSERT_NE(shot, nullptr);
    share = scaled_title_match(shot, title, large_scale, left, top);
    destroy_bitmap(shot);
    if (share < 0.95) pause_ms(250);
  }
  ASSERT_GE(share, 0.95) << "no title in the " << w << " x " << h << " window";
}

void press_alt_enter(const VirtualDisplay &display) {
  display.key_down("alt");
  display.tap_key("Return");
  display.key_up("alt");
}

// Each run starts in the mode the last one left: full screen at first,
// the window after Alt+Enter, full screen again after a second Alt+Enter.
TEST_F(ControlsDisplayTest, AltEnterIsRememberedAcrossARestart) {
  VirtualDisplay large({large_screen});
  ASSERT_TRUE(large.ready());
  struct Run {
    int start_w, start_h, toggled_w, toggled_h;
    const char *remembered;
  };
  const Run runs[] = {
      {large_w, large_h, window_w, window_h, "fullscreen = no"},
      {window_w, window_h, large_w, large_h, "fullscreen = yes"},
      {large_w, large_h, window_w, window_h, "fullscreen = no"},
  };
  for (const Run &run : runs) {
    SCOPED_TRACE(run.remembered);
    GameProcess game(game_binary, large.name(), source_dir, scratch);
    wait_for_scaled_title(large, game, scratch, title, run.start_w, run.start_h);
    if (HasFatalFailure()) return;
    press_alt_enter(large);
    EXPECT_TRUE(wait_for_window_size(large, scratch, run.toggled_w, run.toggled_h, seen_ms))
        << "Alt+Enter did not switch";
    ASSERT_TRUE(quit_with_escape(large, game, quit_ms));
    EXPECT_EQ(game.exit_status(), 0);
    const std::string text = read_config();
    EXPECT_NE(text.find(run.remembered), std::string::npos) << text;
  }
}

// Pixels that differ between two screenshots of the same size.
int pixels_differing(BITMAP *a, BITMAP *b) {
  int differing = 0;
  for (int y = 0; y < a->h; ++y)
    for (int x = 0; x < a->w; ++x) differing += getpixel(a, x, y) != getpixel(b, x, y);
  return differing;
}

// White pixels of the pause line's band, full screen on the large desktop.
int white_in_full_screen_band(BITMAP *shot) {
  int white = 0;
  for (int y = full_top + band_top * large_scale; y < full_top + band_bottom * large_scale; ++y)
    for (int x = full_left; x < full_left + window_w; ++x)
      white += (getpixel(shot, x, y) & 0xFFFFFF) == 0xFFFFFF;
  return white;
}

// The 640 x 480 picture of full screen on the large desktop, one pixel of
// each 2 x 2 block (the caller does not destroy it: it is kept for the next).
BITMAP *unscaled(BITMAP *shot) {
  static BITMAP *picture = create_bitmap_ex(32, 640, 480);
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 640; ++x)
      putpixel(picture, x, y,
               getpixel(shot, full_left + x * large_scale, full_top + y * large_scale));
  return picture;
}

// A window manager takes the focus from the window as the toggle maps it
// anew, and gives it back: the play goes on. In the pause, the toggles keep
// the pause, its line and the trails.
TEST_F(ControlsDisplayTest, TogglingTheScreenNeitherPausesThePlayNorEndsThePause) {
  VirtualDisplay large({large_screen});
  ASSERT_TRUE(large.ready());
  TempDir wm_scratch;
  GameProcess wm("openbox", large.name(), "/", wm_scratch);
  // Up once wmctrl reads a window manager (a generous bound: the machine
  // may be busy).
  bool managed = false;
  for (int tries = 0; tries < 150 && !managed; ++tries) {
    managed = large.run({"wmctrl", "-m"}) == 0;
    if (!managed) pause_ms(100);
  }
  ASSERT_TRUE(managed) << "no window manager";
  GameProcess game(game_binary, large.name(), source_dir, scratch);
  wait_for_scaled_title(large, game, scratch, title, large_w, large_h);
  if (HasFatalFailure()) return;
  large.tap_key("Return");
  // Past the day card: the score bar of play, read off the full screen.
  BITMAP *in_play = wait_for_screen(
      large, game, scratch, [](BITMAP *shot) { return read_score(unscaled(shot)).has_value(); },
      seen_ms);
  ASSERT_NE(in_play, nullptr) << "no play after the day card: " << game.error_output();
  destroy_bitmap(in_play);

  // Alt+Enter in play: the game plays on in the window once the window
  // manager gives the focus back, past the time a lost focus is given to
  // come back.
  press_alt_enter(large);
  ASSERT_TRUE(wait_for_window_size(large, scratch, window_w, window_h, seen_ms));
  ASSERT_TRUE(wait_for_focus(large, scratch, seen_ms)) << "the focus did not come back";
  // Not a wait for anything: the span in which a loss of focus the game
  // did not put down to its mode set would have paused it.
  pause_ms(own_switch_grace_beats * 1000 / 60 * 2);
  BITMAP *playing = large.grab(scratch);
  ASSERT_NE(playing, nullptr);
  BITMAP *later = wait_for_screen(
      large, game, scratch,
      [playing](BITMAP *shot) { return pixels_differing(playing, shot) > 100; }, seen_ms);
  EXPECT_NE(later, nullptr) << "the toggle paused the play";
  EXPECT_LT(white_in_full_screen_band(later ? later : playing), 500) << "the toggle paused";
  destroy_bitmap(playing);
  if (later) destroy_bitmap(later);

  large.tap_key("F11");
  ASSERT_TRUE(wait_for_window_size(large, scratch, large_w, large_h, seen_ms));
  large.tap_key("p");
  BITMAP *paused = wait_for_screen(
      large, game, scratch, [](BITMAP *shot) { return white_in_full_screen_band(shot) > 500; },
      seen_ms);
  ASSERT_NE(paused, nullptr) << "no pause line";

  // To the window and back in the pause: the same picture, line and all.
  press_alt_enter(large);
  ASSERT_TRUE(wait_for_window_size(large, scratch, window_w, window_h, seen_ms));
  large.tap_key("F11");
  ASSERT_TRUE(wait_for_window_size(large, scratch, large_w, large_h, seen_ms));
  // Full screen again shows once the game has drawn it: the same picture,
  // or (a fault) one that never comes back.
  BITMAP *still = wait_for_screen(
      large, game, scratch, [paused](BITMAP *shot) { return pixels_differing(paused, shot) == 0; },
      seen_ms);
  EXPECT_NE(still, nullptr) << "the pause picture changed over the toggles";
  if (!still) still = large.grab(scratch);
  ASSERT_NE(still, nullptr);

  // P goes on.
  large.tap_key("p");
  BITMAP *going = wait_for_screen(
      large, game, scratch, [still](BITMAP *shot) { return pixels_differing(still, shot) > 100; },
      seen_ms);
  EXPECT_NE(going, nullptr) << "P did not go on after the toggles";
  if (going) {
    EXPECT_LT(white_in_full_screen_band(going), 500) << "the pause line stayed";
  }
  for (BITMAP *shot : {paused, still, going})
    if (shot) destroy_bitmap(shot);
  ASSERT_TRUE(quit_with_escape(large, game, quit_ms));
  EXPECT_EQ(game.exit_status(), 0);
  wm.send_signal(SIGTERM);
}

// The ids of the visible top windows of the display, as xdotool lists them.
std::vector<std::string> visible_windows(const VirtualDisplay &display) {
  std::vector<std::string> ids;
  const std::string command =
      "DISPLAY=" + display.name() + " xdotool search --onlyvisible --name '' 2>/dev/null";
  std::FILE *out = popen(command.c_str(), "r");
  if (out == nullptr) return ids;
  char line[64];
  while (std::fgets(line, sizeof line, out)) ids.emplace_back(line, std::strcspn(line, "\n"));
  pclose(out);
  return ids;
}

// Gives window id the focus; true when xdotool could.
bool focus_window(const VirtualDisplay &display, const std::string &id) {
  const std::string command =
      "DISPLAY=" + display.name() + " xdotool windowfocus --sync " + id + " >/dev/null 2>&1";
  return std::system(command.c_str()) == 0;
}

TEST_F(ControlsDisplayTest, ASecondWindowTakingTheFocusPausesThePlay) {
  GameProcess game = start_game();
  start_play(game);
  const std::vector<std::string> before = visible_windows(display);
  // The game's window holds the focus (the bare X server lets the pointer
  // decide until a window is given it).
  for (const std::string &id : before) focus_window(display, id);

  // Another program's window, given the focus.
  TempDir other_scratch;
  GameProcess other(game_binary, display.name(), source_dir, other_scratch);
  std::string focused;
  for (int waited = 0; waited < 10000 && focused.empty(); waited += 250) {
    pause_ms(250);
    for (const std::string &id : visible_windows(display)) {
      if (std::find(before.begin(), before.end(), id) != before.end()) continue;
      if (focus_window(display, id)) focused = id;
    }
  }
  ASSERT_FALSE(focused.empty()) << "no second window to focus";
  // The second window stands at the top left too: judge the game by what it
  // draws of itself, so stop the other one first.
  other.send_signal(SIGTERM);
  ASSERT_TRUE(other.wait_exit(quit_ms));
  // The lost focus paused: the game shows its pause line.
  BITMAP *first = wait_for_screen(display, game, scratch, pause_line_shown, seen_ms);
  EXPECT_NE(first, nullptr) << "no pause line after the focus went";
  if (!first) first = display.grab(scratch);
  // Not a wait for anything: the span over which a still picture is judged.
  pause_ms(1000);
  BITMAP *second = display.grab(scratch);
  ASSERT_TRUE(first && second);
  const Differences still = differences(first, second);
  EXPECT_EQ(still.outside, 0) << "the game played on without the focus";
  destroy_bitmap(first);
  destroy_bitmap(second);
  ASSERT_TRUE(quit_with_escape(display, game, quit_ms));
}

// The ids of the visible windows xdotool finds by the search given
// ("--class", "polarity"), polled until there is one or ms pass.
std::vector<std::string> windows_found(const VirtualDisplay &display, const TempDir &scratch,
                                       const std::string &by, const std::string &what, int ms) {
  const std::string found = scratch.path() + "/found.txt";
  std::vector<std::string> ids;
  for (int waited = 0; waited < ms && ids.empty(); waited += 200) {
    display.run({"xdotool", "search", "--onlyvisible", by, what}, found);
    std::ifstream in(found);
    for (std::string id; in >> id;) ids.push_back(id);
    if (ids.empty()) pause_ms(200);
  }
  return ids;
}

// Gives the game's window the focus and waits until it has it.
bool focus_game(const VirtualDisplay &display, const TempDir &scratch) {
  for (const std::string &id : windows_found(display, scratch, "--class", "polarity", seen_ms))
    focus_window(display, id);
  return wait_for_focus(display, scratch, seen_ms);
}

// F11 let go while another window has the focus: its release never reaches
// the game, which let go of the key itself as the focus went. The next F11,
// with the focus back, switches the screen all the same.
TEST_F(ControlsDisplayTest, F11LetGoInAnotherWindowSwitchesTheScreenAtItsNextPress) {
  VirtualDisplay large({large_screen});
  ASSERT_TRUE(large.ready());
  GameProcess game(game_binary, large.name(), source_dir, scratch);
  wait_for_scaled_title(large, game, scratch, title, large_w, large_h);
  if (HasFatalFailure()) return;
  ASSERT_TRUE(focus_game(large, scratch)) << "the game has no focus";
  large.key_down("F11");
  ASSERT_TRUE(wait_for_window_size(large, scratch, window_w, window_h, seen_ms))
      << "F11 did not switch to the window";

  TempDir other_scratch;
  GameProcess other("xmessage", large.name(), "/", other_scratch, {},
                    {"-title", "other_window", "-geometry", "+0+0", "another program"});
  const std::vector<std::string> others =
      windows_found(large, scratch, "--name", "other_window", seen_ms);
  ASSERT_FALSE(others.empty()) << "no other window";
  ASSERT_TRUE(focus_window(large, others.front())) << "the other window took no focus";
  large.key_up("F11");
  other.send_signal(SIGTERM);
  ASSERT_TRUE(other.wait_exit(quit_ms));

  ASSERT_TRUE(focus_game(large, scratch)) << "the focus did not come back";
  large.tap_key("F11");
  EXPECT_TRUE(wait_for_window_size(large, scratch, large_w, large_h, seen_ms))
      << "the next F11 did not switch to full screen";
  ASSERT_TRUE(quit_with_escape(large, game, quit_ms));
  EXPECT_EQ(game.exit_status(), 0);
}

// Moves the pointer to (x, y) and tells whether it is over the game's window
// (with no window manager, the only one).
bool pointer_over_game(const VirtualDisplay &display, const TempDir &scratch, int x, int y) {
  display.run({"xdotool", "mousemove", std::to_string(x), std::to_string(y)});
  const WindowGeometry at = game_window(display, scratch);
  return x >= at.x && x < at.x + at.w && y >= at.y && y < at.y + at.h;
}

// With no window manager the focus follows the pointer, and no window hears
// that it lost it: F11 let go with the pointer beside the window (which F11
// made smaller under it) goes to the desktop, and the game never sees the
// release. The next F11, with the pointer back, switches the screen all the
// same.
TEST_F(ControlsDisplayTest, F11LetGoWithThePointerBesideTheWindowSwitchesTheScreenAtItsNextPress) {
  VirtualDisplay large({large_screen});
  ASSERT_TRUE(large.ready());
  GameProcess game(game_binary, large.name(), source_dir, scratch);
  wait_for_scaled_title(large, game, scratch, title, large_w, large_h);
  if (HasFatalFailure()) return;
  ASSERT_TRUE(pointer_over_game(large, scratch, large_w / 2, large_h / 2));
  large.key_down("F11");
  ASSERT_TRUE(wait_for_window_size(large, scratch, window_w, window_h, seen_ms))
      << "F11 did not switch to the window";
  const WindowGeometry at = game_window(large, scratch);
  const int right = at.x + at.w;
  ASSERT_TRUE(at.x > 0 || right < large_w) << "no room beside the window";
  const int beside = at.x > 0 ? at.x / 2 : (right + large_w) / 2;
  ASSERT_FALSE(pointer_over_game(large, scratch, beside, large_h / 2))
      << "the pointer is still over the window";
  large.key_up("F11");

  ASSERT_TRUE(pointer_over_game(large, scratch, large_w / 2, large_h / 2));
  large.tap_key("F11");
  EXPECT_TRUE(wait_for_window_size(large, scratch, large_w, large_h, seen_ms))
      << "the next F11 did not switch to full screen";
  ASSERT_TRUE(quit_with_escape(large, game, quit_ms));
  EXPECT_EQ(game.exit_status(), 0);
}

}  // namespace

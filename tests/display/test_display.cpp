// The real game on a real X display, played with keys and judged from
// screenshots, as a player meets it.
#include "display_harness.h"
#include "game_fixture.h"
#include "lettering/caption.h"
#include "screen_reading.h"
#include "screen_waits.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <string>

namespace {

const std::string game_binary = POLARITY_BINARY;
const std::string source_dir = POLARITY_SOURCE_DIR;

class DisplayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(display.ready()) << "Xvfb did not start";
    start_headless_allegro();
  }
  // Starts the game from the project root, where media/ is.
  GameProcess start_game() { return GameProcess(game_binary, display.name(), source_dir, scratch); }
  void TearDown() override {
    if (title) destroy_bitmap(title);
  }
  // Waits for the title to be on screen (start-up synthesises the sounds).
  void wait_for_title(GameProcess &game) {
    title = load_picture("title.bmp");
    ASSERT_NE(title, nullptr);
    ASSERT_TRUE(::wait_for_title(display, game, scratch, title, 15000))
        << "no title within 15 s: " << game.error_output();
  }
  BITMAP *load_picture(const std::string &name) {
    return load_bitmap((source_dir + "/media/" + name).c_str(), nullptr);
  }
  // Share of a picture's opaque pixels found unchanged at (x, y) on screen.
  double match(BITMAP *shot, const std::string &name, int x, int y) {
    BITMAP *picture = load_picture(name);
    if (!picture) return 0;
    const double share = picture_match(shot, picture, x, y);
    destroy_bitmap(picture);
    return share;
  }

  // True when the day card for day one stands on the shot.
  bool shows_day_one_card(BITMAP *shot) {
    return match(shot, "day.bmp", 100, 100) > 0.95 && match(shot, "1.bmp", 250, 200) > 0.95;
  }
  // Waits for the day card after ENTER on the title.
  bool wait_for_day_card(GameProcess &game) {
    return wait_until_shown(display, game, scratch,
                            [this](BITMAP *shot) { return shows_day_one_card(shot); });
  }

  BITMAP *title = nullptr;
  TempDir scratch;
  VirtualDisplay display;
};

TEST_F(DisplayTest, TitleSmearsBlueAndEscQuitsWithoutADayCard) {
  GameProcess game = start_game();
  wait_for_title(game);
  // Below the title the smear has turned everything blue: no red, no green,
  // and some blue trailing down from the title; but for the line that offers
  // one or two players and the line of the player's own keys above it,
  // white on their black bands.
  const int band_top = caption_centre_y - caption_half_height;
  const int band_bottom = caption_centre_y + caption_half_height;
  constexpr int keys_line_y = 412;
  // Blue pixels below the title, or -1 at the first red or green one.
  const auto smeared_blue = [&](BITMAP *shot) {
    int blue = 0;
    for (int y = 390; y < 480; ++y)
      for (int x = 0; x < 640; x += 2) {
        if (y >= band_top && y <= band_bottom) continue;
        if (y >= keys_line_y - caption_half_height && y <= keys_line_y + caption_half_height)
          continue;
        const Rgb c = rgb_at(shot, x, y);
        if (c.r != 0 || c.g != 0) return -1;
        if (c.b > 0) ++blue;
      }
    return blue;
  };
  // The smear takes some frames to cover what was there before the title.
  BITMAP *shot =
      grab_when(display, game, scratch, [&](BITMAP *shot) { return smeared_blue(shot) > 100; });
  ASSERT_NE(shot, nullptr) << "below the title never only blue: " << game.error_output();
  EXPECT_GT(picture_match(shot, title, 80, 90), 0.95);
  EXPECT_GT(smeared_blue(shot), 100);
  destroy_bitmap(shot);

  ASSERT_TRUE(quit_with_escape(display, game, 1500)) << "ESC on the title did not quit";
  EXPECT_EQ(game.exit_status(), 0);
}

TEST_F(DisplayTest, EnterShowsTheDayCardThenPlayWithTheScoreBarAndEscQuits) {
  GameProcess game = start_game();
  wait_for_title(game);
  display.hold_key("Return", 300);

  BITMAP *card = grab_when(display, game, scratch, [this](BITMAP *shot) {
    return match(shot, "day.bmp", 100, 100) > 0.95;
  });
  ASSERT_NE(card, nullptr) << "no day card: " << game.error_output();
  EXPECT_GT(match(card, "1.bmp", 250, 200), 0.95) << "no digit 1";
  destroy_bitmap(card);

  // Play, once the card has gone and the frames have faded the title's
  // colours from the corner.
  const auto corner_faded = [](BITMAP *shot) {
    const Rgb corner = rgb_at(shot, 0, 479);
    return corner.r == 0 || corner.b == 0;
  };
  BITMAP *play = grab_when(display, game, scratch, [&](BITMAP *shot) {
    return read_score(shot).has_value() && corner_faded(shot);
  });
  ASSERT_NE(play, nullptr) << "no play with faded trails: " << game.error_output();
  for (int y = 8; y <= 22; ++y)
    for (int x = 319; x <= 321; ++x) {
      const Rgb c = rgb_at(play, x, y);
      EXPECT_TRUE(c.r == 255 && c.g == 255 && c.b == 255) << "centre mark at " << x << "," << y;
    }
  // Play frames fade: nothing is left of the title's colours at its corners.
  EXPECT_TRUE(corner_faded(play)) << "trails are one colour";
  destroy_bitmap(play);

  ASSERT_TRUE(quit_with_escape(display, game, 1000)) << "ESC in play did not quit within a second";
  EXPECT_EQ(game.exit_status(), 0);
}

TEST_F(DisplayTest, EscDuringTheDayCardQuitsAtOnce) {
  GameProcess game = start_game();
  wait_for_title(game);
  display.hold_key("Return", 300);
  ASSERT_TRUE(wait_for_day_card(game)) << "no day card: " << game.error_output();
  // The card stays two to three seconds; ESC, held briefly, ends it and the
  // game well before that.
  display.hold_key("Escape", 300);
  ASSERT_TRUE(game.wait_exit(1000)) << "ESC during the day card did not quit";
  EXPECT_EQ(game.exit_status(), 0);
}

TEST_F(DisplayTest, CtrlCAndSigtermEndEveryPhaseLikeEsc) {
  struct Case {
    const char *phase;
    int signal;
  };
  const Case cases[] = {
      {"title", SIGTERM}, {"card", SIGINT}, {"play", SIGINT},
      {"play", SIGTERM},  {"play", SIGINT}, {"play", SIGTERM},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.phase) + " " + strsignal(c.signal));
    GameProcess game = start_game();
    wait_for_title(game);
    if (std::string(c.phase) != "title") {
      display.hold_key("Return", 300);
      if (std::string(c.phase) == "card")
        ASSERT_TRUE(wait_for_day_card(game)) << "no day card: " << game.error_output();
      else
        ASSERT_TRUE(wait_for_play(display, game, scratch, screen_wait_ms))
            << "no play: " << game.error_output();
    }
    ASSERT_TRUE(game.running()) << game.error_output();
    game.send_signal(c.signal);
    ASSERT_TRUE(game.wait_exit(3000)) << "the game did not end";
    EXPECT_EQ(game.exit_status(), 0) << game.error_output();
    // No word from Allegro's own signal handler, or from anyone else.
    EXPECT_EQ(game.error_output(), "");
    destroy_bitmap(title);
    title = nullptr;
  }
}

TEST_F(DisplayTest, MissingPictureStopsWithOneLineNamingIt) {
  const std::string installed = POLARITY_INSTALLED_MEDIA_FOR_TESTS;
  if (std::filesystem::exists(installed + "/day.bmp"))
    GTEST_SKIP() << "an installed copy of the pictures would be found";
  // A working directory whose media/ lacks day.bmp; no media/ beside the binary.
  std::filesystem::create_directory(scratch.path() + "/media");
  for (const auto &entry : std::filesystem::directory_iterator(source_dir + "/media"))
    if (entry.path().filename() != "day.bmp")
      std::filesystem::copy_file(entry.path(),
                                 scratch.path() + "/media/" + entry.path().filename().string());
  GameProcess game(game_binary, display.name(), scratch.path(), scratch);
  ASSERT_TRUE(game.wait_exit(15000));
  EXPECT_EQ(game.exit_status(), 1);
  const std::string errors = game.error_output();
  const auto line_start = errors.find("polarity: ");
  ASSERT_NE(line_start, std::string::npos) << errors;
  const std::string line = errors.substr(line_start, errors.find('\n', line_start) - line_start);
  EXPECT_NE(line.find("day.bmp"), std::string::npos) << line;
  EXPECT_NE(line.find("media/day.bmp"), std::string::npos) << line;
  EXPECT_EQ(errors.find("polarity: ", line_start + 1), std::string::npos) << errors;
}

TEST_F(DisplayTest, NoDisplayStopsWithStatusOne) {
  GameProcess game(game_binary, "", source_dir, scratch);
  ASSERT_TRUE(game.wait_exit(10000));
  EXPECT_EQ(game.exit_status(), 1);
  EXPECT_NE(game.error_output().find("polarity: "), std::string::npos);
}

}  // namespace

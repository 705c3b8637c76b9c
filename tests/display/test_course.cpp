// A whole course played on a real display by a scripted player: title, day
// card, each magnet steered along its diagonal, the score bar read back from
// every screenshot, a pole change, ESC. Set POLARITY_SCREENSHOT_DIR to keep
// the screenshots (the README's pictures come from here).
#include "display_harness.h"
#include "game_fixture.h"
#include "screen_reading.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>

namespace {

const std::string game_binary = POLARITY_BINARY;
const std::string source_dir = POLARITY_SOURCE_DIR;

struct Magnets {
  Found first, second;
};

class CourseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(display.ready()) << "Xvfb did not start";
    start_headless_allegro();
    for (int i = 0; i < 2; ++i) {
      const std::string path = source_dir + "/media/magnet" + std::to_string(i + 1) + ".bmp";
      magnet[i] = load_bitmap(path.c_str(), nullptr);
      ASSERT_NE(magnet[i], nullptr) << path;
    }
    for (int i = 0; i < 2; ++i) {
      const std::string path = source_dir + "/media/ball" + std::to_string(i + 1) + ".bmp";
      ball[i] = load_bitmap(path.c_str(), nullptr);
      ASSERT_NE(ball[i], nullptr) << path;
    }
    title = load_bitmap((source_dir + "/media/title.bmp").c_str(), nullptr);
    day_card = load_bitmap((source_dir + "/media/day.bmp").c_str(), nullptr);
    ASSERT_NE(title, nullptr);
    ASSERT_NE(day_card, nullptr);
  }
  void TearDown() override {
    for (BITMAP *picture : {magnet[0], magnet[1], ball[0], ball[1], title, day_card})
      if (picture) destroy_bitmap(picture);
    if (shot) destroy_bitmap(shot);
  }

  // Takes a screenshot into shot; keeps a copy as name.png when asked to.
  void take(const std::string &name = "") {
    if (shot) destroy_bitmap(shot);
    shot = display.grab(scratch);
    ASSERT_NE(shot, nullptr);
    const char *keep = std::getenv("POLARITY_SCREENSHOT_DIR");
    if (keep && *keep && !name.empty()) {
      std::filesystem::create_directories(keep);
      display.save_screen(std::string(keep) + "/" + name + ".png");
    }
  }

  // Takes screenshots until ready() holds for one, for at most ms (a
  // generous bound: the machine may be busy); true when it did. The shot
  // that was ready is kept as name.png when asked to.
  bool take_until(const std::function<bool()> &ready, int ms, const std::string &name = "") {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
      take();
      if (ready()) {
        const char *keep = std::getenv("POLARITY_SCREENSHOT_DIR");
        if (keep && *keep && !name.empty()) {
          std::filesystem::create_directories(keep);
          display.save_screen(std::string(keep) + "/" + name + ".png");
        }
        return true;
      }
      if (std::chrono::steady_clock::now() > end) return false;
      pause_ms(100);
    }
  }

  // Both magnets on the current screenshot; fails the test if one is missing.
  Magnets magnets() {
    const auto first = find_picture_on(shot, magnet[0], 0.6);
    const auto second = find_picture_on(shot, magnet[1], 0.6);
    EXPECT_TRUE(first.has_value()) << "magnet 1 not on screen";
    EXPECT_TRUE(second.has_value()) << "magnet 2 not on screen";
    return {first.value_or(Found{-1, -1, 0}), second.value_or(Found{-1, -1, 0})};
  }

  // Both magnets on the current screenshot, or nullopt when one is hidden.
  std::optional<Magnets> both_magnets() {
    const auto first = find_picture_on(shot, magnet[0], 0.6);
    const auto second = find_picture_on(shot, magnet[1], 0.6);
    if (!first || !second) return std::nullopt;
    return Magnets{*first, *second};
  }

  // The score bar must be whole bars on every play screenshot.
  int score_now() {
    const auto score = read_score(shot);
    EXPECT_TRUE(score.has_value()) << "the score bar is not whole bars";
    const int value = score.value_or(0);
    scores_seen.insert(value);
    return value;
  }

  TempDir scratch;
  VirtualDisplay display;
  BITMAP *magnet[2] = {nullptr, nullptr};
  BITMAP *ball[2] = {nullptr, nullptr};  // evil, good
  BITMAP *title = nullptr;
  BITMAP *day_card = nullptr;
  BITMAP *shot = nullptr;
  std::set<int> scores_seen;
};

TEST_F(CourseTest, ScriptedPlayerPlaysACourse) {
  GameProcess game(game_binary, display.name(), source_dir, scratch);

  // Title.
  ASSERT_TRUE(wait_for_title(display, game, scratch, title, 15000))
      << "no title screen: " << game.error_output();
  take("title");

  // Day card, then play.
  display.hold_key("Return", 300);
  EXPECT_TRUE(
      take_until([&] { return picture_match(shot, day_card, 100, 100) > 0.95; }, 10000, "day-card"))
      << "no day card";
  ASSERT_TRUE(take_until([&] { return read_score(shot).has_value(); }, 15000))
      << "no score bar after the day card";
  // The screen is updated in strips: the shot that first shows the bar may
  // still hold the card lower down. A later one holds a whole play frame.
  ASSERT_TRUE(take_until([&] { return read_score(shot) && both_magnets(); }, 10000))
      << "no whole play frame";

  // A day starts in the good polarity. Both magnets rest beside the centre.
  EXPECT_EQ(read_polarity(shot, ball[0], ball[1]), Polarity::good);
  const Magnets start = magnets();
  EXPECT_NEAR(start.first.x, 272, 3);
  EXPECT_NEAR(start.first.y, 240, 3);
  EXPECT_NEAR(start.second.x, 368, 3);
  EXPECT_NEAR(start.second.y, 240, 3);
  score_now();

  // RIGHT pushes the first magnet down and to the right, and only it.
  display.key_down("Right");
  EXPECT_TRUE(take_until(
      [&] {
        const auto now = both_magnets();
        return now && now->first.x > start.first.x + 5 && now->first.y > start.first.y;
      },
      10000))
      << "RIGHT did not move the first magnet";
  display.key_up("Right");
  const Magnets after_right = magnets();
  EXPECT_GT(after_right.first.x, start.first.x + 5);
  EXPECT_GT(after_right.first.y, start.first.y);
  EXPECT_NEAR(after_right.second.x, start.second.x, 2);
  EXPECT_NEAR(after_right.second.y, start.second.y, 2);
  score_now();

  // D does the same for the second.
  display.key_down("d");
  EXPECT_TRUE(take_until(
      [&] {
        const auto now = both_magnets();
        return now && now->second.x > after_right.second.x + 10 &&
               now->second.y > after_right.second.y;
      },
      10000, "good-polarity"))
      << "D did not move the second magnet";
  display.key_up("d");
  const Magnets after_d = magnets();
  EXPECT_GT(after_d.second.x, after_right.second.x + 10);
  EXPECT_GT(after_d.second.y, after_right.second.y);
  score_now();

  // LEFT and A turn both round: held long enough, both move left. (Their
  // height swings on the centring spring meanwhile, so only the first
  // pushes, from rest at the centre height, show the vertical part.)
  // Going the same way, the pull can draw one magnet over the other for a
  // moment; a shot in which one is hidden is taken again. They turned once
  // a shot shows both further left than one at least 300 ms before.
  display.key_down("Left");
  display.key_down("a");
  std::optional<Magnets> before;
  auto before_at = std::chrono::steady_clock::now();
  const bool turned = take_until(
      [&] {
        const auto now = both_magnets();
        const auto at = std::chrono::steady_clock::now();
        if (!now || !before) {
          before = now;
          before_at = at;
          return false;
        }
        if (at - before_at < std::chrono::milliseconds(300)) return false;
        const bool left =
            now->first.x < before->first.x - 5 && now->second.x < before->second.x - 5;
        before = now;
        before_at = at;
        return left;
      },
      20000);
  display.key_up("Left");
  display.key_up("a");
  ASSERT_TRUE(turned) << "the magnets never both moved left";
  score_now();

  // Wait through a pole change: the balls turn evil and the trails red.
  // Keep steering so the magnets sweep through the balls and the score moves.
  bool flipped = false;
  const char *keys[] = {"Right", "d", "Left", "a"};
  for (int round = 0; round < 60 && !flipped && game.running(); ++round) {
    display.hold_key(keys[round % 4], 400);
    take();
    flipped = read_polarity(shot, ball[0], ball[1]) == Polarity::evil;
    const int score = score_now();
    if (flipped) take("evil-polarity");
    if (std::abs(score) >= 60) take("bananas");
  }
  EXPECT_TRUE(flipped) << "no pole change within the course";

  // The bar moves with the first catch. Evil balls chase the magnets, and
  // steering sweeps the magnets through good ones, so one comes; how soon
  // depends on where this game's random balls stand, so wait for it with a
  // generous bound rather than a fixed number of rounds.
  for (int round = 0; round < 150 && scores_seen.size() < 2 && game.running(); ++round) {
    display.hold_key(keys[round % 4], 400);
    take();
    score_now();
  }
  EXPECT_GE(scores_seen.size(), 2u) << "the score never moved";

  ASSERT_TRUE(quit_with_escape(display, game, 10000)) << "ESC did not quit";
  EXPECT_EQ(game.exit_status(), 0);
}

TEST(InstalledGame, StartsFromAnyDirectoryAndFindsItsPictures) {
  TempDir scratch, prefix;
  const std::string install = std::string(POLARITY_CMAKE) + " --install " + POLARITY_BUILD_DIR +
                              " --prefix " + prefix.path() + " > /dev/null";
  ASSERT_EQ(std::system(install.c_str()), 0);
  const std::string binary = prefix.path() + "/bin/polarity";
  const std::string media = prefix.path() + "/share/polarity/media";
  ASSERT_TRUE(std::filesystem::exists(binary));
  int pictures = 0;
  for (const auto &entry : std::filesystem::directory_iterator(media))
    if (entry.path().extension() == ".bmp") ++pictures;
  EXPECT_EQ(pictures, 18);

  VirtualDisplay display;
  ASSERT_TRUE(display.ready());
  start_headless_allegro();
  GameProcess game(binary, display.name(), "/", scratch);
  BITMAP *title = load_bitmap((media + "/title.bmp").c_str(), nullptr);
  ASSERT_NE(title, nullptr);
  const bool title_up = wait_for_title(display, game, scratch, title, 15000);
  destroy_bitmap(title);
  EXPECT_TRUE(title_up) << game.error_output();
  ASSERT_TRUE(quit_with_escape(display, game, 10000));
  EXPECT_EQ(game.exit_status(), 0);
}

}  // namespace

// The X server killed under the game, in each phase: the game ends within a
// second with one line on stderr and status 1 (no crash, no core, no hang),
// the replay is finished as far as the game went, and the settings file is
// not written.
#include "display_harness.h"
#include "headless.h"
#include "screen_reading.h"
#include "screen_waits.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const std::string game_binary = POLARITY_BINARY;
const std::string source_dir = POLARITY_SOURCE_DIR;

// From the server's death to the game's end, generously.
constexpr int allowed_ms = 1000;

enum class Phase { title, card, play, pause };

struct LostCase {
  const char *what;
  Phase phase;
};

// Each instance gets a new Xvfb, scratch folder and Allegro start; title.bmp is loaded so that
// waits can tell when the game shows its title screen.
class LostDisplayTest : public ::testing::TestWithParam<LostCase> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(display.ready()) << "Xvfb did not start";
    start_headless_allegro();
    title = load_bitmap((source_dir + "/media/title.bmp").c_str(), nullptr);
    ASSERT_NE(title, nullptr);
  }
  void TearDown() override {
    if (title) destroy_bitmap(title);
  }

  // An error_code is passed, so a replays folder that was never made yields an empty list instead
  // of throwing; the Title case relies on that.
  std::vector<fs::path> replays() const {
    std::vector<fs::path> found;
    std::error_code ec;
    for (const auto &entry : fs::directory_iterator(scratch.path() + "/state/polarity/replays", ec))
      if (entry.path().extension() == ".replay") found.push_back(entry.path());
    return found;
  }

  BITMAP *title = nullptr;
  TempDir scratch;
  VirtualDisplay display;
};

TEST_P(LostDisplayTest, TheGameEndsWithinASecondWithStatusOne) {
  const LostCase &c = GetParam();
  GameProcess game(game_binary, display.name(), source_dir, scratch);
  // Title and DayCard both begin by waiting for the title screen; Play and Pause go through
  // start_play instead.
  if (c.phase == Phase::title || c.phase == Phase::card) {
    ASSERT_TRUE(wait_for_title(display, game, scratch, title, 15000)) << game.error_output();
    if (c.phase == Phase::card) {
      display.hold_key("Return", 300);
      BITMAP *day_picture = load_bitmap((source_dir + "/media/day.bmp").c_str(), nullptr);
      ASSERT_NE(day_picture, nullptr);
      // The card counts as shown once day.bmp, placed at 100,100, matches the shot at more than
      // 0.95.
      const bool card = wait_until_shown(display, game, scratch, [&](BITMAP *shot) {
        return picture_match(shot, day_picture, 100, 100) > 0.95;
      });
      destroy_bitmap(day_picture);
      ASSERT_TRUE(card) << "no day card: " << game.error_output();
    }
  } else {
    ASSERT_TRUE(start_play(display, game, scratch, title)) << game.error_output();
  }
  // M turns the sound off: a game that ends normally writes that back.
  display.hold_key("m", 200);
  if (c.phase == Phase::pause) {
    display.hold_key("p", 200);
    // Paused: the field stands still, score bar and all, from shot to shot.
    BITMAP *before = nullptr;
    // Each call compares the new shot with a 32-bit copy of the one before, then keeps a copy of
    // the new one. The first call has nothing to compare and returns false, so the wait ends only
    // on two identical shots in a row with a readable score.
    BITMAP *paused = grab_when(display, game, scratch, [&](BITMAP *shot) {
      const bool still =
          before && read_score(shot).has_value() && picture_match(shot, before, 0, 0) == 1.0;
      if (before) destroy_bitmap(before);
      before = create_bitmap_ex(32, shot->w, shot->h);
      blit(shot, before, 0, 0, 0, 0, shot->w, shot->h);
      return still;
    });
    // The last copy is kept past the wait and is freed here, whether the wait succeeded or not.
    if (before) destroy_bitmap(before);
    ASSERT_NE(paused, nullptr) << "the game never stood still after P";
    destroy_bitmap(paused);
  }
  // If the game has already exited, killing the server would measure nothing.
  ASSERT_TRUE(game.running());

  // The clock starts before the kill, so the time counted includes the server's own teardown.
  const auto killed = std::chrono::steady_clock::now();
  display.kill_server();
  // The 5000 ms wait is well beyond allowed_ms, so a hang and a slow end fail with different
  // messages.
  const bool ended = game.wait_exit(5000);
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now() - killed)
                        .count();
  ASSERT_TRUE(ended) << "the game hangs without its X server";
  EXPECT_LT(took, allowed_ms);
  EXPECT_EQ(game.exit_status(), 1) << "crashed or wrong status: " << game.error_output();
  EXPECT_EQ(game.error_output(), "polarity: lost the connection to the X display\n");
  EXPECT_FALSE(fs::exists(scratch.path() + "/home/.config/polarity/polarity.cfg"))
      << "the settings were written";

  const std::vector<fs::path> files = replays();
  // On the title no game has begun, so no replay may exist.
  if (c.phase == Phase::title) {
    EXPECT_TRUE(files.empty());
    return;
  }
  ASSERT_EQ(files.size(), 1u);
  TempDir check_scratch;
  // The check runs with no display; ": identical" in its output shows that the replay was closed
  // off as far as the game went.
  GameProcess check(game_binary, "", source_dir, check_scratch, {},
                    {"--replay", files[0].string(), "--check"});
  ASSERT_TRUE(check.wait_exit(30000));
  EXPECT_EQ(check.exit_status(), 0) << check.output() << check.error_output();
  EXPECT_NE(check.output().find(": identical\n"), std::string::npos)
      << "the replay has no end: " << check.output();
}

INSTANTIATE_TEST_SUITE_P(Phases, LostDisplayTest,
                         ::testing::Values(LostCase{"Title", Phase::title},
                                           LostCase{"DayCard", Phase::card},
                                           LostCase{"Play", Phase::play},
                                           LostCase{"Pause", Phase::pause}),
                         [](const auto &info) { return std::string(info.param.what); });

}  // namespace

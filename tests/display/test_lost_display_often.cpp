// The X server killed again and again at many points: on the title, during
// the day card, in play, in the pause and while the game is quitting, each a
// few milliseconds apart, so that the loss lands on either thread at
// different steps. Every time the game ends at once (well before the parked
// input thread's own 5 s limit would end it), with status 1 and one line, or,
// when the game had already finished, with status 0 and nothing said; the
// replay checks identical.
#include "display_harness.h"
#include "headless.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

const std::string game_binary = POLARITY_BINARY;
const std::string source_dir = POLARITY_SOURCE_DIR;

// From the server's death to the game's end: generous on a busy machine,
// and still short of the 5 s after which a parked thread ends the game.
constexpr int allowed_ms = 3000;
const std::string lost_line = "polarity: lost the connection to the X display\n";

enum class Phase { title, card, play, pause, quitting };

struct Case {
  const char *what;
  Phase phase;
  int delay_ms;  // after reaching the phase, before the kill
};

class LostDisplay : public ::testing::Test {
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

  BITMAP *title = nullptr;
  TempDir scratch;
  VirtualDisplay display;
};

class LostDisplayOften : public LostDisplay, public ::testing::WithParamInterface<Case> {};
using LostDisplayAtClose = LostDisplay;

void wait_ms(int ms) {
  // The point of the kill, not a wait for an event: spreads the kills.
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

TEST_P(LostDisplayOften, TheGameEndsAtOnceEveryTime) {
  const Case &c = GetParam();
  GameProcess game(game_binary, display.name(), source_dir, scratch);
  if (c.phase == Phase::title || c.phase == Phase::card) {
    ASSERT_TRUE(wait_for_title(display, game, scratch, title, 30000)) << game.error_output();
    if (c.phase == Phase::card) display.hold_key("Return", 100);
  } else {
    ASSERT_TRUE(start_play(display, game, scratch, title)) << game.error_output();
    if (c.phase == Phase::pause) display.hold_key("p", 100);
    if (c.phase == Phase::quitting) display.key_down("Escape");
  }
  wait_ms(c.delay_ms);
  const auto killed = std::chrono::steady_clock::now();
  display.kill_server();
  const bool ended = game.wait_exit(20000);
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now() - killed)
                        .count();
  ASSERT_TRUE(ended) << "the game hangs without its X server";
  EXPECT_LT(took, allowed_ms) << "the game waited on a lock until the parked thread ended it";
  const bool lost = game.exit_status() == 1 && game.error_output() == lost_line;
  const bool finished =
      c.phase == Phase::quitting && game.exit_status() == 0 && game.error_output().empty();
  EXPECT_TRUE(lost || finished) << "status " << game.exit_status() << ": " << game.error_output();

  std::vector<fs::path> files;
  std::error_code ec;
  for (const auto &entry : fs::directory_iterator(scratch.path() + "/state/polarity/replays", ec))
    if (entry.path().extension() == ".replay") files.push_back(entry.path());
  if (c.phase == Phase::title) {
    EXPECT_TRUE(files.empty());
    return;
  }
  // The card may not have begun the game yet when the server went.
  if (c.phase == Phase::card && files.empty()) return;
  ASSERT_EQ(files.size(), 1u);
  TempDir check_scratch;
  GameProcess check(game_binary, "", source_dir, check_scratch, {},
                    {"--replay", files[0].string(), "--check"});
  ASSERT_TRUE(check.wait_exit(60000));
  EXPECT_EQ(check.exit_status(), 0) << check.output() << check.error_output();
  EXPECT_NE(check.output().find(": identical\n"), std::string::npos)
      << "the replay has no end: " << check.output();
}

// The connection cut the moment Allegro begins to close, after the game has
// finished and recorded: the game is closing Allegro, and the handler on
// Allegro's input thread ends the game there, at once, instead of parking
// while the main thread's close waits for it to stop.
TEST_F(LostDisplayAtClose, AConnectionCutAsAllegroClosesEndsTheGameAtOnce) {
  const std::string mark = scratch.path() + "/cut";
  GameProcess game(
      game_binary, display.name(), source_dir, scratch,
      {"LD_PRELOAD=" + std::string(POLARITY_CUT_AT_CLOSE), "POLARITY_CUT_MARK=" + mark});
  ASSERT_TRUE(start_play(display, game, scratch, title)) << game.error_output();
  display.hold_key("Escape", 100);
  // The game may end before the mark is seen: it ended at once then.
  for (int waited = 0; waited < 60000 && !fs::exists(mark) && game.running(); waited += 5)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  const auto cut_at = std::chrono::steady_clock::now();
  const bool cut = fs::exists(mark);
  ASSERT_TRUE(cut) << "the game never closed Allegro: " << game.error_output();
  const bool ended = game.wait_exit(20000);
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now() - cut_at)
                        .count();
  ASSERT_TRUE(ended) << "the game hangs with its connection cut";
  EXPECT_LT(took, allowed_ms) << "the close waited for the parked thread to end the game";
  const bool lost = game.exit_status() == 1 && game.error_output() == lost_line;
  const bool finished = game.exit_status() == 0 && game.error_output().empty();
  EXPECT_TRUE(lost || finished) << "status " << game.exit_status() << ": " << game.error_output();
}

INSTANTIATE_TEST_SUITE_P(
    Points, LostDisplayOften,
    ::testing::Values(Case{"Title0", Phase::title, 0}, Case{"Title37", Phase::title, 37},
                      Case{"Card0", Phase::card, 0}, Case{"Card53", Phase::card, 53},
                      Case{"Play11", Phase::play, 11}, Case{"Play97", Phase::play, 97},
                      Case{"Pause0", Phase::pause, 0}, Case{"Pause17", Phase::pause, 17},
                      Case{"Pause41", Phase::pause, 41}, Case{"Pause89", Phase::pause, 89},
                      Case{"Pause150", Phase::pause, 150}, Case{"Quitting0", Phase::quitting, 0},
                      Case{"Quitting10", Phase::quitting, 10},
                      Case{"Quitting25", Phase::quitting, 25},
                      Case{"Quitting50", Phase::quitting, 50},
                      Case{"Quitting100", Phase::quitting, 100},
                      Case{"Quitting200", Phase::quitting, 200}),
    [](const auto &info) { return std::string(info.param.what); });

}  // namespace

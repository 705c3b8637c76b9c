// Ended from outside in play: SIGTERM, SIGINT and SIGHUP (the terminal that
// started the game closed) each end it as ESC does: status 0, no word on
// stderr, the replay ended so that it checks identical, and a setting
// changed in that run kept.
#include "display_harness.h"
#include "headless.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const std::string game_binary = POLARITY_BINARY;
const std::string source_dir = POLARITY_SOURCE_DIR;

class SignalTest : public ::testing::TestWithParam<int> {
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

TEST_P(SignalTest, EndsPlayAsEscDoesKeepingTheReplayAndTheSettings) {
  const int signal_number = GetParam();
  GameProcess game(game_binary, display.name(), source_dir, scratch);
  ASSERT_TRUE(start_play(display, game, scratch, title)) << game.error_output();
  // M turns the sound off: a setting changed in this run.
  display.hold_key("m", 200);
  ASSERT_TRUE(game.running());
  game.send_signal(signal_number);
  ASSERT_TRUE(game.wait_exit(10000)) << "the game did not end";
  EXPECT_EQ(game.exit_status(), 0) << "status " << game.exit_status() << game.error_output();
  EXPECT_EQ(game.error_output(), "");

  std::ifstream settings(scratch.path() + "/home/.config/polarity/polarity.cfg");
  std::stringstream text;
  text << settings.rdbuf();
  EXPECT_NE(text.str().find("enabled = no"), std::string::npos)
      << "the sound turned off is not kept: " << text.str();

  std::vector<fs::path> files;
  std::error_code ec;
  for (const auto &entry : fs::directory_iterator(scratch.path() + "/state/polarity/replays", ec))
    if (entry.path().extension() == ".replay") files.push_back(entry.path());
  ASSERT_EQ(files.size(), 1u);
  TempDir check_scratch;
  GameProcess check(game_binary, "", source_dir, check_scratch, {},
                    {"--replay", files[0].string(), "--check"});
  ASSERT_TRUE(check.wait_exit(60000));
  EXPECT_EQ(check.exit_status(), 0) << check.output() << check.error_output();
  EXPECT_NE(check.output().find(": identical\n"), std::string::npos)
      << "the replay has no end: " << check.output();
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalTest, ::testing::Values(SIGTERM, SIGINT, SIGHUP),
                         [](const auto &info) {
                           return std::string(info.param == SIGTERM  ? "SIGTERM"
                                              : info.param == SIGINT ? "SIGINT"
                                                                     : "SIGHUP");
                         });

}  // namespace

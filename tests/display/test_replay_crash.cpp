// A game killed outright (kill -9) at random moments of play and of the day
// card leaves a replay that checks identical as far as it goes, and that
// lacks at most the last second of what was played.
#include "display_harness.h"
#include "headless.h"
#include "recorder/format.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

const std::string game_binary = POLARITY_BINARY;
const std::string source_dir = POLARITY_SOURCE_DIR;

using Clock = std::chrono::steady_clock;

constexpr int beats_per_second = 60;
// What the measure itself may be off by: the file's creation seen late, the
// kill landing late.
constexpr int measure_slack = 15;

// Ticks and day-card steps in a file: each a 60th of a second of play.
int recorded_beats(const std::string &path) {
  std::vector<std::uint8_t> bytes;
  std::string error;
  if (!read_replay_file(path, &bytes, &error)) return -1;
  ReplayDecoder decoder(bytes);
  ReplayHeader header;
  if (!decoder.header(&header)) return -1;
  int beats = 0;
  Step step;
  while (decoder.next(&step)) beats += step.kind == StepKind::tick || step.kind == StepKind::card;
  return decoder.error().empty() ? beats : -1;
}

class ReplayCrashTest : public ::testing::Test {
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

  TempDir scratch;
  VirtualDisplay display;
  BITMAP *title = nullptr;
};

TEST_F(ReplayCrashTest, AGameKilledAnywhereLosesAtMostASecond) {
  std::mt19937 moments(20261215);
  struct Round {
    const char *where;
    int from_ms, to_ms;  // after the start: the card lasts two to three seconds
  };
  const Round rounds[] = {
      {"day card", 300, 1900}, {"play", 3500, 6500}, {"day card", 300, 1900}, {"play", 3500, 6500}};
  int n = 0;
  for (const Round &round : rounds) {
    const int moment = std::uniform_int_distribution<int>(round.from_ms, round.to_ms)(moments);
    SCOPED_TRACE(::testing::Message() << round.where << ", killed " << moment << " ms in");
    const std::string path = scratch.path() + "/crash" + std::to_string(++n) + ".replay";
    GameProcess game(game_binary, display.name(), source_dir, scratch, {}, {"--record", path});
    ASSERT_TRUE(wait_for_title(display, game, scratch, title, 15000)) << game.error_output();
    display.key_down("Return");
    // The game begins when its file appears: the writer creates it then.
    Clock::time_point begun = Clock::now();
    for (int waited = 0; waited < 10000 && !std::filesystem::exists(path); waited += 2) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      begun = Clock::now();
    }
    display.key_up("Return");
    ASSERT_TRUE(std::filesystem::exists(path)) << "no game began: " << game.error_output();
    std::this_thread::sleep_until(begun + std::chrono::milliseconds(moment));
    ASSERT_TRUE(game.running()) << game.error_output();
    game.send_signal(SIGKILL);
    const double elapsed = std::chrono::duration<double>(Clock::now() - begun).count();
    ASSERT_TRUE(game.wait_exit(5000));

    GameProcess check(game_binary, "", source_dir, scratch, {}, {"--replay", path, "--check"});
    ASSERT_TRUE(check.wait_exit(60000)) << "the check did not end";
    EXPECT_EQ(check.exit_status(), 0) << check.output() << check.error_output();
    EXPECT_NE(check.output().find("identical as far as it goes"), std::string::npos)
        << check.output() << check.error_output();

    const int beats = recorded_beats(path);
    ASSERT_GE(beats, 0) << "the file does not read cleanly";
    const int played = static_cast<int>(elapsed * beats_per_second);
    EXPECT_LE(played - beats, beats_per_second + measure_slack)
        << beats << " of " << played << " sixtieths of a second recorded";
  }
}

}  // namespace

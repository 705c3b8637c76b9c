// A real game recorded on a real display by scripted players, checked
// without a display, then watched at 8x: the check finds it identical, and
// the last picture of the playback shows the score the game ended with.
#include "display_harness.h"
#include "headless.h"
#include "recorder/format.h"
#include "screen_reading.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace {

const std::string game_binary = POLARITY_BINARY;
const std::string source_dir = POLARITY_SOURCE_DIR;

// The check's line: "FILE: T ticks, up to day D, final score S: identical".
struct CheckLine {
  int ticks = -1, days = -1, score = 0;
  bool identical = false;
};

CheckLine parse_line(const std::string &text) {
  static const std::regex line(R"(: (\d+) ticks, up to day (\d+), final score (-?\d+): (\w+))");
  std::smatch m;
  CheckLine parsed;
  if (!std::regex_search(text, m, line)) return parsed;
  parsed.ticks = std::stoi(m[1]);
  parsed.days = std::stoi(m[2]);
  parsed.score = std::stoi(m[3]);
  parsed.identical = m[4] == "identical";
  return parsed;
}

class ReplayDisplayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(display.ready()) << "Xvfb did not start";
    start_headless_allegro();
    for (int i = 0; i < 2; ++i) {
      const std::string path = source_dir + "/media/ball" + std::to_string(i + 1) + ".bmp";
      ball[i] = load_bitmap(path.c_str(), nullptr);
      ASSERT_NE(ball[i], nullptr) << path;
    }
    title = load_bitmap((source_dir + "/media/title.bmp").c_str(), nullptr);
    ASSERT_NE(title, nullptr);
  }
  void TearDown() override {
    for (BITMAP *picture : {ball[0], ball[1], title, shot})
      if (picture) destroy_bitmap(picture);
  }

  void take() {
    if (shot) destroy_bitmap(shot);
    shot = display.grab(scratch);
    ASSERT_NE(shot, nullptr);
  }

  // The controls of every recorded tick, read back from the file.
  std::vector<ControlSet> recorded_ticks(const std::string &path) {
    std::vector<std::uint8_t> bytes;
    std::string error;
    EXPECT_TRUE(read_replay_file(path, &bytes, &error)) << error;
    ReplayDecoder decoder(bytes);
    ReplayHeader header;
    EXPECT_TRUE(decoder.header(&header)) << decoder.error();
    std::vector<ControlSet> ticks;
    Step step;
    while (decoder.next(&step))
      if (step.kind == StepKind::tick) ticks.push_back(step.controls);
    EXPECT_TRUE(decoder.ended()) << decoder.error();
    return ticks;
  }

  TempDir scratch;
  VirtualDisplay display;
  BITMAP *ball[2] = {nullptr, nullptr};  // evil, good
  BITMAP *title = nullptr;
  BITMAP *shot = nullptr;
  const std::string state = scratch.path() + "/state";
  const std::string replays = state + "/polarity/replays";
  const std::string recording = scratch.path() + "/game.replay";
};

TEST_F(ReplayDisplayTest, ARecordedGameChecksIdenticalAndPlaysBackToItsEnd) {
  // Record: both magnets steered until the poles have changed and the score
  // has moved, then ESC.
  {
    GameProcess game(game_binary, display.name(), source_dir, scratch, {"XDG_STATE_HOME=" + state},
                     {"--record", recording});
    ASSERT_TRUE(start_play(display, game, scratch, title))
        << "no title, or no score bar after the day card: " << game.error_output();

    const char *keys[] = {"Right", "d", "Left", "a"};
    bool flipped = false;
    std::set<int> scores;
    for (int round = 0; round < 200 && (!flipped || scores.size() < 2) && game.running(); ++round) {
      display.hold_key(keys[round % 4], 400);
      take();
      flipped |= read_polarity(shot, ball[0], ball[1]) == Polarity::evil;
      if (const auto score = read_score(shot)) scores.insert(*score);
    }
    EXPECT_TRUE(flipped) << "no pole change while recording";
    EXPECT_GE(scores.size(), 2u) << "no catch while recording";
    ASSERT_TRUE(quit_with_escape(display, game, 3000)) << "ESC did not quit";
    EXPECT_EQ(game.exit_status(), 0) << game.error_output();
  }
  ASSERT_TRUE(std::filesystem::exists(recording));
  EXPECT_FALSE(std::filesystem::exists(replays)) << "--record wrote to the replay folder too";

  // Both players' steering is in the file.
  const std::vector<ControlSet> ticks = recorded_ticks(recording);
  bool first = false, second = false;
  for (ControlSet c : ticks) {
    first |= holds(c, control_p1_down_right) || holds(c, control_p1_up_left);
    second |= holds(c, control_p2_down_right) || holds(c, control_p2_up_left);
  }
  EXPECT_TRUE(first && second) << "both magnets must have been steered";

  // Check, with no display at all.
  CheckLine checked;
  {
    GameProcess check(game_binary, "", source_dir, scratch, {"XDG_STATE_HOME=" + state},
                      {"--replay", recording, "--check"});
    ASSERT_TRUE(check.wait_exit(60000)) << "the check did not end";
    EXPECT_EQ(check.exit_status(), 0) << check.output() << check.error_output();
    checked = parse_line(check.output());
    EXPECT_TRUE(checked.identical) << check.output();
    EXPECT_EQ(checked.ticks, static_cast<int>(ticks.size()));
    EXPECT_GE(checked.days, 1);
  }

  // Watch at 8x ("4" held from the start: the viewer takes it once), until
  // the playback says it has ended; its last picture stays a moment.
  {
    GameProcess watch(game_binary, display.name(), source_dir, scratch, {"XDG_STATE_HOME=" + state},
                      {"--replay", recording});
    display.key_down("4");
    bool ended = false;
    for (int waited = 0; waited < 120000 && !ended && watch.running(); waited += 50) {
      pause_ms(50);
      ended = !watch.output().empty();
    }
    ASSERT_TRUE(ended) << "the playback did not end: " << watch.error_output();
    take();
    display.key_up("4");
    const CheckLine watched = parse_line(watch.output());
    EXPECT_TRUE(watched.identical) << watch.output();
    EXPECT_EQ(watched.score, checked.score);
    const auto shown = read_score(shot);
    ASSERT_TRUE(shown.has_value()) << "no whole score bar on the playback's last picture";
    EXPECT_EQ(*shown, checked.score);

    // Then the title, from which ESC quits as ever.
    EXPECT_TRUE(wait_for_title(display, watch, scratch, title, 15000));
    ASSERT_TRUE(quit_with_escape(display, watch, 3000));
    EXPECT_EQ(watch.exit_status(), 0);
  }
  EXPECT_FALSE(std::filesystem::exists(replays)) << "watching a replay recorded something";
}

}  // namespace

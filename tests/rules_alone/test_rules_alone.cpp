// The rules' core alone, linked without the rest of the game: a whole
// recorded one-keyboard game (tests/data/golden/keyboard.steps, the steps
// of keyboard.replay as text) fed straight into its steps comes to every
// checksum the game recorded, and ends as it ended.
#include "rules/happenings.h"
#include "rules/players.h"
#include "rules/rules_state.h"
#include "rules/state.h"
#include "rules/step.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The tests' stand-in evil ball, whose size is the catch box.
constexpr int catch_size = 20;

// Step kinds as the replay file numbers them.
enum Kind {
  tick_step = 0,
  frame_step_kind = 1,
  beat_step = 2,
  card_step_kind = 3,
  checksum_step = 4,
  end_step = 5
};

// Puts the rules' state to a replay header's values, in list order.
struct StartWriter {
  const std::vector<std::uint32_t> &values;
  std::size_t at = 0;
  void operator()(GeneratorState) { game_srand(values[at++]); }
  void operator()(std::atomic<int> &variable) { variable = static_cast<int>(values[at++]); }
  void operator()(int &variable) { variable = static_cast<int>(values[at++]); }
  void operator()(bool &variable) { variable = values[at++] != 0; }
  void operator()(float &variable) {
    const std::uint32_t bits = values[at++];
    std::memcpy(&variable, &bits, sizeof variable);
  }
};

TEST(RulesAloneTest, AWholeRecordedGamePlaysToItsChecksums) {
  std::ifstream in(std::string(POLARITY_SOURCE_DIR) + "/tests/data/golden/keyboard.steps");
  ASSERT_TRUE(in.good());
  std::vector<std::uint32_t> start;
  struct Step {
    int kind;
    unsigned controls;
    std::uint32_t checksum;
    int end_ticks = 0, end_day = 0, end_score = 0;
  };
  std::vector<Step> steps;
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    std::string first;
    words >> first;
    if (first == "rules") {
      std::size_t index;
      std::uint32_t value;
      words >> index >> value;
      ASSERT_EQ(index, start.size());
      start.push_back(value);
    } else if (!first.empty() && first[0] >= '0' && first[0] <= '9') {
      Step step{std::stoi(first), 0, 0};
      words >> step.controls >> step.checksum;
      if (step.kind == end_step) {
        std::string word;
        int reason;
        words >> word >> reason >> step.end_ticks >> step.end_day >> step.end_score;
      }
      steps.push_back(step);
    }
  }
  std::size_t listed = 0;
  for_each_rules_variable([&](auto &&) { ++listed; });
  ASSERT_EQ(start.size(), listed);
  ASSERT_GT(steps.size(), 1000u);

  for_each_rules_variable(StartWriter{start});
  clear_nearness();
  quit = false;
  const Ruleset rules = keyboard_rules(catch_size, catch_size);
  start_game(rules);
  FrameDraws draws;
  int countdown = game_over_ticks, ticks = 0, checksums = 0, highest_day = day;
  bool ended = false;
  for (const Step &step : steps) {
    switch (step.kind) {
      case tick_step:
        ASSERT_FALSE(day_card_showing()) << "a tick in the day card, step " << ticks;
        tick(rules, static_cast<ControlSet>(step.controls), countdown);
        ++ticks;
        break;
      case frame_step_kind:
        if (running) frame_step(rules, &draws);
        break;
      case beat_step:
        beat();
        break;
      case card_step_kind:
        ASSERT_TRUE(day_card_showing()) << "a card step in play, tick " << ticks;
        card_step(static_cast<ControlSet>(step.controls));
        break;
      case checksum_step:
        ASSERT_EQ(rules_state_checksum(), step.checksum) << "after tick " << ticks;
        ++checksums;
        break;
      case end_step:
        EXPECT_EQ(step.end_ticks, ticks);
        EXPECT_EQ(step.end_day, highest_day);
        EXPECT_EQ(step.end_score, score);
        ended = true;
        break;
    }
    highest_day = std::max(highest_day, day);
    happenings.clear();
  }
  EXPECT_TRUE(ended);
  EXPECT_GT(checksums, 10);
  EXPECT_FALSE(running) << "the game was lost";
}

}  // namespace

// The rules' state in one list: a snapshot puts back every variable, the
// checksum sees every variable, and the list leaves no field of a ball or a
// player out.
#include "game_fixture.h"
#include "pictures/canvas.h"
#include "rules/random.h"
#include "rules/rules_state.h"

#include <cstddef>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

class RulesStateTest : public GameTest {};

// Flips one variable of the list, given by its position in it, to a value it
// does not have: the test's way to reach each variable without a list of its
// own.
struct Nudger {
  int target, at = 0;
  void operator()(GeneratorState) {
    if (at++ == target) game_srand(game_rand_state() ^ 0x5a5a5a5au);
  }
  void operator()(std::atomic<int> &variable) {
    if (at++ == target) variable = variable + 1;
  }
  void operator()(bool &variable) {
    if (at++ == target) variable = !variable;
  }
  template <typename T>
  void operator()(T &variable) {
    if (at++ == target) variable = variable + 1;
  }
};

int variable_count() {
  Nudger count{-1};
  for_each_rules_variable(count);
  return count.at;
}

// Gives the variables of a busy game state, not the zeros of a fresh one.
void fill_with_play() {
  game_srand(77);
  for (int i = 0; i < max_balls; ++i) {
    b[i] = {float(i), float(i * 2), 0.5f * i, -0.25f * i, 3.0f * i};
  }
  p[0] = {10, 20, 1, 2, true};
  p[1] = {30, 40, 3, 4, false};
  seconds = 9, frame_count = 31, day = 4, ball_count = 120, score = -17;
  running = true, evil_balls = true, bnanas = false;
  time_is_money = 0.125f, time_is_kameli = 0.375f;
}

TEST_F(RulesStateTest, EveryVariableChangesTheChecksumAndIsPutBackByASnapshot) {
  fill_with_play();
  RulesSnapshot before;
  save_rules_state(&before);
  ASSERT_EQ(before.size(), rules_state_size());
  const std::uint32_t sum = rules_state_checksum();
  const int count = variable_count();
  // The generator, 2 counters, 3 numbers, 3 flags, 2 factors, 2 players of
  // 5 fields and every ball's 5.
  EXPECT_EQ(count, 1 + 2 + 3 + 3 + 2 + player_count * 5 + max_balls * 5);
  std::set<std::uint32_t> sums{sum};
  for (int target = 0; target < count; ++target) {
    for_each_rules_variable(Nudger{target});
    const std::uint32_t changed = rules_state_checksum();
    EXPECT_NE(changed, sum) << "variable " << target;
    sums.insert(changed);
    RulesSnapshot after;
    save_rules_state(&after);
    EXPECT_NE(after, before) << "variable " << target;
    ASSERT_TRUE(restore_rules_state(before));
    EXPECT_EQ(rules_state_checksum(), sum) << "variable " << target;
  }
  EXPECT_EQ(static_cast<int>(sums.size()), count + 1);
}

TEST_F(RulesStateTest, ASnapshotOfTheWrongSizeChangesNothing) {
  fill_with_play();
  const std::uint32_t sum = rules_state_checksum();
  RulesSnapshot snapshot;
  save_rules_state(&snapshot);
  for (std::size_t size : {std::size_t{0}, snapshot.size() - 1, snapshot.size() + 1}) {
    RulesSnapshot wrong(size, 0xee);
    EXPECT_FALSE(restore_rules_state(wrong)) << size;
    EXPECT_EQ(rules_state_checksum(), sum) << size;
  }
}

// The list's names, in its order.
std::vector<std::string> listed_names() {
  std::vector<std::string> names;
  for_each_named_rules_variable(
      [&](const RulesVariableName &name, auto &&) { names.push_back(name.text()); });
  return names;
}

// Each variable nudged in a snapshot is the one difference found between it
// and the snapshot before, under its own name, with both values; the names
// are the code's and no two are the same.
TEST_F(RulesStateTest, TwoSnapshotsAreComparedVariableByVariableUnderTheirNames) {
  fill_with_play();
  RulesSnapshot before;
  save_rules_state(&before);
  const std::vector<std::string> names = listed_names();
  ASSERT_EQ(static_cast<int>(names.size()), variable_count());
  EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(), names.size());
  EXPECT_TRUE(rules_state_differences(before, before).empty());
  for (int target = 0; target < variable_count(); ++target) {
    for_each_rules_variable(Nudger{target});
    RulesSnapshot after;
    save_rules_state(&after);
    ASSERT_TRUE(restore_rules_state(before));
    const std::vector<RulesDifference> found = rules_state_differences(before, after);
    ASSERT_EQ(found.size(), 1u) << "variable " << target;
    EXPECT_EQ(found[0].name, names[target]);
    EXPECT_NE(found[0].first, found[0].second) << names[target];
  }
  struct Case {
    int index;
    const char *name, *first, *second;
  };
  const Case cases[] = {
      {5, "score", "-17", "-16"},
      {6, "running", "true", "false"},
      {9, "time_is_money", "0.125", "1.125"},
      {18, "p[1].vx", "3", "4"},
      {21 + 17 * 5 + 4, "b[17].spin", "51", "52"},
  };
  for (const Case &c : cases) {
    for_each_rules_variable(Nudger{c.index});
    RulesSnapshot after;
    save_rules_state(&after);
    ASSERT_TRUE(restore_rules_state(before));
    const std::vector<RulesDifference> found = rules_state_differences(before, after);
    ASSERT_EQ(found.size(), 1u) << c.name;
    EXPECT_EQ(found[0].name, c.name);
    EXPECT_EQ(found[0].first, c.first) << c.name;
    EXPECT_EQ(found[0].second, c.second) << c.name;
  }
  EXPECT_EQ(names[0], "generator");
  // A snapshot of another size is compared with nothing.
  RulesSnapshot short_one(before.begin(), before.end() - 1);
  EXPECT_TRUE(rules_state_differences(before, short_one).empty());
}

// Notes the offset and size of each listed variable that lies inside one
// object.
struct Recorder {
  const unsigned char *base;
  std::size_t size;
  std::vector<std::pair<std::size_t, std::size_t>> *fields;
  void operator()(GeneratorState) {}
  void operator()(std::atomic<int> &) {}
  template <typename V>
  void operator()(V &variable) {
    const auto *at = reinterpret_cast<const unsigned char *>(&variable);
    if (at >= base && at < base + size)
      fields->push_back({static_cast<std::size_t>(at - base), sizeof variable});
  }
};

// Every byte of a ball and of a player belongs to a listed field, but for
// the padding alignment puts between fields: a field added to Ball or
// Player and not to the list shows as a gap.
template <typename T>
void expect_whole(const T &entry, const char *what) {
  std::vector<std::pair<std::size_t, std::size_t>> fields;  // offset, size
  const auto *base = reinterpret_cast<const unsigned char *>(&entry);
  for_each_rules_variable(Recorder{base, sizeof(T), &fields});
  ASSERT_FALSE(fields.empty()) << what;
  std::size_t end = 0;
  for (const auto &[offset, size] : fields) {
    EXPECT_LT(offset - end, size) << what << ": unlisted bytes before offset " << offset;
    end = offset + size;
  }
  EXPECT_LT(sizeof(T) - end, alignof(T)) << what << ": unlisted bytes at the end";
}

TEST_F(RulesStateTest, TheListCoversEveryFieldOfBallsAndPlayers) {
  expect_whole(b[0], "ball 0");
  expect_whole(b[max_balls - 1], "the last ball");
  expect_whole(p[0], "player 1");
  expect_whole(p[player_count - 1], "player 2");
}

}  // namespace

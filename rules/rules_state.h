// The rules' state, declared in one place: every variable of the game that a
// later tick or frame reads, and nothing of the screen, the input or the
// program. The rollback's snapshot, the state checksum and the replay header
// all go through for_each_rules_variable, so a variable added to the rules
// and listed there reaches all three, and one left out fails them all.
#pragma once

#include "rules/random.h"
#include "rules/state.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Stands for the random generator's state in the list: read with
// game_rand_state, written with game_srand.
struct GeneratorState {};

// Where a variable of the list is: a name ("score"), or a table, an entry
// and a field (p, 1, vx).
struct RulesVariableName {
  const char *name;
  int entry = -1;
  const char *field = nullptr;
  // "score", "p[1].vx".
  std::string text() const {
    return field ? std::string(name) + "[" + std::to_string(entry) + "]." + field : name;
  }
};

// Calls visit(name, variable) for each variable of the rules' state, always
// in this order: the generator (as GeneratorState), the counters, the flags,
// the factors, then every field of both players and of all max_balls
// balls, parked ones included (their spin carries into later days). The
// name says where the variable is, as the code names it. A visitor takes
// GeneratorState, std::atomic<int> &, int &, bool & and float &.
template <typename Visit>
void for_each_named_rules_variable(Visit &&visit) {
  visit(RulesVariableName{"generator"}, GeneratorState{});
  visit(RulesVariableName{"seconds"}, seconds);
  visit(RulesVariableName{"frame_count"}, frame_count);
  visit(RulesVariableName{"day"}, day);
  visit(RulesVariableName{"ball_count"}, ball_count);
  visit(RulesVariableName{"score"}, score);
  visit(RulesVariableName{"running"}, running);
  visit(RulesVariableName{"evil_balls"}, evil_balls);
  visit(RulesVariableName{"bnanas"}, bnanas);
  visit(RulesVariableName{"time_is_money"}, time_is_money);
  visit(RulesVariableName{"time_is_kameli"}, time_is_kameli);
  for (int i = 0; i < player_count; ++i) {
    Player &player = p[i];
    visit(RulesVariableName{"p", i, "x"}, player.x),
        visit(RulesVariableName{"p", i, "y"}, player.y);
    visit(RulesVariableName{"p", i, "vx"}, player.vx);
    visit(RulesVariableName{"p", i, "vy"}, player.vy);
    visit(RulesVariableName{"p", i, "near"}, player.near);
  }
  for (int i = 0; i < max_balls; ++i) {
    Ball &ball_entry = b[i];
    visit(RulesVariableName{"b", i, "x"}, ball_entry.x);
    visit(RulesVariableName{"b", i, "y"}, ball_entry.y);
    visit(RulesVariableName{"b", i, "vx"}, ball_entry.vx);
    visit(RulesVariableName{"b", i, "vy"}, ball_entry.vy);
    visit(RulesVariableName{"b", i, "spin"}, ball_entry.spin);
  }
}

// The same list without the names: calls visit(variable). The rollback's
// snapshot, the checksum and the replay header read it this way.
template <typename Visit>
void for_each_rules_variable(Visit &&visit) {
  for_each_named_rules_variable(
      [&visit](const RulesVariableName &, auto &&variable) { visit(variable); });
}

// The rules' whole state as bytes, in list order and this machine's byte
// order: what a snapshot keeps. Not a file format (a file encodes each
// variable itself through the list).
using RulesSnapshot = std::vector<std::uint8_t>;

// Bytes in a snapshot: the same in every run of a build.
std::size_t rules_state_size();

// Copies the rules' state into *snapshot, reusing its memory. Called by the
// rollback before each tick it may have to play again; about 6 KB.
void save_rules_state(RulesSnapshot *snapshot);

// Puts back a state that save_rules_state took. Returns false, changing
// nothing, when the snapshot is not rules_state_size() bytes.
bool restore_rules_state(const RulesSnapshot &snapshot);

// A variable whose value differs between two snapshots, both values as
// text (a float with all its digits, the generator in hex).
struct RulesDifference {
  std::string name;  // RulesVariableName::text()
  std::string first, second;
};

// The variables that differ between two snapshots that save_rules_state
// took, in list order; none when either is not rules_state_size() bytes.
// Reads the snapshots only: the state in play is not touched. What a
// desync report names.
std::vector<RulesDifference> rules_state_differences(const RulesSnapshot &first,
                                                     const RulesSnapshot &second);

// FNV-1a (32 bits) over the rules' whole state, every variable of the list
// in its order: two states with one differing bit differ here (with
// overwhelming likelihood). Called by the replay recorder and playback and
// by the network game's exchange of checksums.
std::uint32_t rules_state_checksum();

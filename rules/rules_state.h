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
#include <vector>

// Stands for the random generator's state in the list: read with
// game_rand_state, written with game_srand.
struct GeneratorState {};

// Calls visit(variable) for each variable of the rules' state, always in this
// order: the generator (as GeneratorState), the counters, the flags, the
// factors, then every field of both players and of all max_balls balls,
// parked ones included (their spin carries into later days). A visitor takes
// GeneratorState, std::atomic<int> &, int &, bool & and float &.
template <typename Visit>
void for_each_rules_variable(Visit &&visit) {
  visit(GeneratorState{});
  visit(seconds);
  visit(frame_count);
  visit(day);
  visit(ball_count);
  visit(score);
  visit(running);
  visit(evil_balls);
  visit(bnanas);
  visit(time_is_money);
  visit(time_is_kameli);
  for (Player &player : p) {
    visit(player.x), visit(player.y), visit(player.vx), visit(player.vy), visit(player.near);
  }
  for (Ball &ball_entry : b) {
    visit(ball_entry.x), visit(ball_entry.y), visit(ball_entry.vx), visit(ball_entry.vy);
    visit(ball_entry.spin);
  }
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

// FNV-1a (32 bits) over the rules' whole state, every variable of the list
// in its order: two states with one differing bit differ here (with
// overwhelming likelihood). Called by the replay recorder and playback and
// by the network game's exchange of checksums.
std::uint32_t rules_state_checksum();

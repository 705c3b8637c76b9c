// What the tests of two real games online check alike: lines a game prints,
// and that both recordings of one online game agree tick for tick.
#pragma once

#include "display_harness.h"

#include <string>

// Polls a game's stdout (or stderr) for text; false when ms pass or the
// game ends first.
bool wait_for_output(GameProcess &game, const std::string &text, int ms);
bool wait_for_error(GameProcess &game, const std::string &text, int ms);

// Checks, as gtest failures, that each recording plays back identically
// with --check, that the host's holds at least least_ticks ticks, that both
// end within a tick of each other, and that every tick both recorded has
// the same controls and the same checksum wherever both proved the state.
void expect_same_online_game(const std::string &host_replay, const std::string &join_replay,
                             const TempDir &scratch, int least_ticks);

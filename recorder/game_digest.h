// The game's state as a replay sees it: what a game carries over from before
// its start, a checksum of everything that decides how it goes on, and the
// sizes of the pictures that shape it.
#pragma once

#include "recorder/format.h"

#include <array>
#include <cstdint>
#include <string>

// What the game carries into a new game now, as a version 1 file has it.
// Called by tests and the benchmark.
GameStart take_game_start();

// Puts back what a version 1 file's game started with. Called by the
// playback before its change_day.
void restore_game_start(const GameStart &start);

// The checksum a file of version 1 carries: score, day, poles, flags,
// factors, counters, the generator, the players and the active balls (not
// the parked balls' spin). Kept so that those files still check.
std::uint32_t replay_v1_checksum();

// The checksum of the state a file of this version carries after a tick or
// frame: rules_state_checksum() from version 2 on. Called by the recorder
// and, at the same step, by the playback.
std::uint32_t replay_state_checksum(int version);

// The loaded pictures' sizes, in load order. Called by the recorder for the
// header and by the playback to compare.
std::array<PictureSize, recorded_pictures> picture_sizes();

// "" when the loaded pictures have the sizes recorded, else one line naming
// the first that differs.
std::string picture_mismatch(const std::array<PictureSize, recorded_pictures> &recorded);

// The game's state as a replay sees it: what a game carries over from before
// its start, a checksum of everything that decides how it goes on, and the
// sizes of the pictures that shape it.
#pragma once

#include "replay/format.h"

#include <array>
#include <cstdint>
#include <string>

// What the game carries into a new game now. Called by the recorder when a
// game starts, before change_day.
GameStart take_game_start();

// Puts back what a game started with. Called by the playback before its
// change_day.
void restore_game_start(const GameStart &start);

// A checksum of score, day, poles, flags, factors, counters, the generator,
// the players and the active balls. Called after a tick or frame by the
// recorder and, at the same step, by the playback.
std::uint32_t state_checksum();

// The loaded pictures' sizes, in load order. Called by the recorder for the
// header and by the playback to compare.
std::array<PictureSize, recorded_pictures> picture_sizes();

// "" when the loaded pictures have the sizes recorded, else one line naming
// the first that differs.
std::string picture_mismatch(const std::array<PictureSize, recorded_pictures> &recorded);

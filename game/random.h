// The game's random generator: 0 ... 32767 on every platform, so that
// formulas multiplying two draws behave the same everywhere.
#pragma once

#include <cstdint>

constexpr int game_rand_max = 32767;

// Seeds the generator. Called by initialize with the clock; tests seed it
// themselves to make a run exact; a replay restores a recorded state with it.
void game_srand(unsigned seed);

// The generator's whole state: game_srand(game_rand_state()) changes nothing.
// Read by replays when a game starts and for their checksums.
std::uint32_t game_rand_state();

// Next number, 0 ... game_rand_max. Every random number of the game is one call.
int game_rand();

// The drawing's random numbers (the tether's and the sparks' jitter): from
// a generator of the picture's own in a network game (online_rules), where
// what a machine draws must never move the rules' generator; game_rand at
// one keyboard, as designed.
int picture_rand();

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

// The same generator's step on a state of the caller's: for numbers that
// must never move the game's own (a network game's picture).
int game_rand_on(std::uint32_t &state);

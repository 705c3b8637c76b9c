// The game's random generator: 0 ... 32767 on every platform, so that
// formulas multiplying two draws behave the same everywhere.
#pragma once

constexpr int game_rand_max = 32767;

// Seeds the generator. Called by initialize with the clock; tests seed it
// themselves to make a run exact.
void game_srand(unsigned seed);

// Next number, 0 ... game_rand_max. Every random number of the game is one call.
int game_rand();

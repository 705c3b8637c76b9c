/*
 * Holds the game's generator state, which starts at 1 until seeded, and steps it or a state the
 * caller owns.
 */
#include "rules/random.h"

#include <cstdint>

namespace {

std::uint32_t next = 1;

}  // namespace

// The C standard's portable example generator.
int game_rand_on(std::uint32_t &state) {
  state = state * 1103515245u + 12345u;
  return static_cast<int>((state / 65536u) % 32768u);
}

void game_srand(unsigned seed) { next = seed; }

std::uint32_t game_rand_state() { return next; }

int game_rand() { return game_rand_on(next); }

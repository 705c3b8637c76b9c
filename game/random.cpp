#include "game/random.h"

#include <cstdint>

namespace {
std::uint32_t next = 1;
}

void game_srand(unsigned seed) { next = seed; }

std::uint32_t game_rand_state() { return next; }

// The C standard's portable example generator.
int game_rand() {
  next = next * 1103515245u + 12345u;
  return static_cast<int>((next / 65536u) % 32768u);
}

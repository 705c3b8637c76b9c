#include "game/random.h"

#include "netplay/online_rules.h"

#include <cstdint>

namespace {

std::uint32_t next = 1;
std::uint32_t picture_next = 1;

// The same generator's step on another state.
int step(std::uint32_t &state) {
  state = state * 1103515245u + 12345u;
  return static_cast<int>((state / 65536u) % 32768u);
}

}  // namespace

void game_srand(unsigned seed) { next = seed; }

std::uint32_t game_rand_state() { return next; }

// The C standard's portable example generator.
int game_rand() { return step(next); }

int picture_rand() { return online_rules ? step(picture_next) : game_rand(); }

/*
 * Picks a random steering combination and holds it for a random 1 to 40 calls, both drawn from
 * hands; seeding makes the next call draw afresh.
 */
#include "random_hands.h"

std::mt19937 hands;

namespace {
ControlSet held = 0;
int hold_left = 0;
constexpr unsigned steering = 0x0f;  // the four steering controls' bits
constexpr int longest_hold = 40;
}  // namespace

void seed_hands(unsigned seed) {
  hands.seed(seed);
  hold_left = 0;
}

ControlSet random_hands() {
  if (--hold_left <= 0) {
    held = static_cast<ControlSet>(hands() & steering);
    hold_left = 1 + static_cast<int>(hands() % longest_hold);
  }
  return held;
}

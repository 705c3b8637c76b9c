// Two players' hands at random, for tests and benchmarks that play whole
// games: the steering controls, each combination held for 1 to 40 ticks.
#pragma once

#include "controls/controls.h"

#include <random>

// The hands' own generator, so that the game's draws stay its own; also for
// whatever else a caller wants at random alongside them.
extern std::mt19937 hands;

// Starts the hands afresh from seed.
void seed_hands(unsigned seed);

// The steering held this tick: a control_source.
ControlSet random_hands();

// The start and the beat of a network game. Two machines play one game only
// when every rule follows the ticks both agree on: the game is played by
// network_rules (rules/ruleset.h), whose frame rules run with each tick and
// whose day card lasts a fixed number of ticks, and a 1 Hz beat falls
// before every 60th tick.
#pragma once

#include <cstdint>

// A 1 Hz beat before every 60th tick of a game, the first included.
constexpr int online_beat_ticks = 60;

// Whether a beat falls before tick `tick` of a network game (0 the first).
constexpr bool online_beat_due(std::uint32_t tick) { return tick % online_beat_ticks == 0; }

// Puts every variable of the rules' state to the same start on both
// machines: zeros, the pace and strength factors' and the banana look's
// start values, and the generator seeded with seed; no card under way.
// Called by both machines of a network game before its first day.
void start_online_rules(std::uint32_t seed);

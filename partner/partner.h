// The partner: the game itself steering a magnet as a player would, with
// that magnet's two steering controls and nothing else. It looks at what a
// player sees (the magnets, the balls, the polarity, the score, the beat
// and its flashes), tries a few ways of holding the keys on a copy of that
// for a couple of seconds ahead, and holds the best, with calm hands (a
// key held a while, a few changes a second at most, but a dodge at once).
// Beside a player who leaves their magnet alone it keeps the tether slack.
// It never writes the game's state and draws no number from the game's
// generator.
#pragma once

#include "rules/control_set.h"

// Ticks the partner looks ahead when it plans.
constexpr int partner_horizon = 150;

// Ticks between two plans: between them it holds to the last one, as a
// player's hands lag behind the eyes.
constexpr int partner_replan_ticks = 6;

// The steering controls of magnet (0 or 1) that the partner holds this
// tick: none, or one of that magnet's two. Reads the game's state only;
// keeps its plan between calls. Called once per tick of play by the
// controls' source for each magnet the partner steers.
ControlSet partner_steering(int magnet);

// Forgets both magnets' plans, as at the start of a game, so that a game
// goes the same for the same state. Called when a game (or a demo) starts.
void reset_partners();

// The up-left and down-right controls of magnet (0 or 1).
constexpr Control up_left_control(int magnet) {
  return magnet == 0 ? control_p1_up_left : control_p2_up_left;
}
constexpr Control down_right_control(int magnet) {
  return magnet == 0 ? control_p1_down_right : control_p2_down_right;
}

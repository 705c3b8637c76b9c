// The rules' steps: everything a game is, one step at a time, whoever feeds
// it (one keyboard, the demo, a replay, a network game). A step changes
// only the rules' state (rules_state.h and the card, days.h) and leaves
// what it makes happen in happenings (marks and sounds) or, for a frame, in
// FrameDraws. Nothing here reads a key, a clock, the screen or the network.
//
//   tick        both players' controls; in play the players, balls, events
//   frame_step  a frame of play (frame_rules.h)
//   beat        the game's 1 Hz beat
//   card_step   a step of the day card by beats (days.h)
#pragma once

#include "rules/control_set.h"
#include "rules/days.h"
#include "rules/frame_rules.h"
#include "rules/ruleset.h"

// Ticks of red slide between a game over and the title screen (4 seconds).
constexpr int game_over_ticks = 240;

// One tick on both players' controls: a card tick (by ticks) runs no rule;
// else the controls, then in play the players, balls and events (and with
// frames_with_ticks the frame count and brain test), in the game-over
// countdown day 0 and one tick less. Returns false when the countdown runs
// out with this tick. A day won may leave a card by beats showing: the
// shell shows it (card_step) before anything else.
bool tick(const Ruleset &rules, ControlSet held, int &countdown);

// One beat of the game's clock: restarts the frame count of the second and
// advances seconds.
void beat();

// Puts the rules in play for a new game, quit and nearness cleared and no
// card left over, and starts day 1 (change_day). Called by the shells.
void start_game(const Ruleset &rules);

// Rules that act on the game as a whole: new days with their card, pole
// changes, the banana look, game over and the pace factor.
#pragma once

#include "rules/control_set.h"
#include "rules/ruleset.h"

// The day card stays until the beat has moved this far past its start.
constexpr int card_beats = 3;

// Starts the next day: the day and its sound, then the card. By beats (one
// keyboard) the card is a phase the shell shows step by step (card_step),
// and score, polarity, strength, balls and players are reset after its
// last step; by ticks they are reset at once and card_ticks_left is set.
// Called by the shells when a game starts and by update_events above 99.
void change_day(const Ruleset &rules);

// The per-tick rules, after update_players and update_balls: the pole
// change, the banana look, a day won, a game lost and the pace factor. When
// a day won starts a card by beats, the rest of this waits for the card's
// end. Called by tick.
void update_events(const Ruleset &rules);

// True while a day card by beats is under way: the shell shows it with
// card_step until it ends; no tick runs meanwhile.
bool day_card_showing();

// One step of the day card by beats, on the controls the shell gathered
// for it, after the beats due then: quit ends the card at once (sets quit,
// returns false: the card is not drawn); else the card is drawn, and ends
// after this step once the beat has moved card_beats past its start. The
// card's end runs the rest of change_day and of the tick that won the day.
bool card_step(ControlSet held);

// A network game's card ticks still to run (by ticks): set by change_day,
// one less per tick. Beside the rules' list (rules_state.h): the network
// game saves it with its own counters.
extern int card_ticks_left;

// Forgets a card under way, of either kind, as at the start of a game or
// when the demo is left in its card.
void leave_day_card();

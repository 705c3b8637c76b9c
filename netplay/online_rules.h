// The rules of a network game. Two machines play one game only when every
// rule follows the ticks both agree on, so the rules that follow frames and
// the wall clock at one keyboard follow ticks here: each tick counts one
// frame for frame_count and makes the brain test, a 1 Hz beat falls before
// every 60th tick, and the day card lasts a fixed number of ticks. The
// drawing then takes its random numbers from a generator of its own
// (picture_rand). At one keyboard nothing here is used and the game is
// exactly as designed.
#pragma once

#include <cstdint>

// True while a network game, or the check of one's replay, runs: written by
// the network game and the playback at a game's start and end; read by the
// tick (run_gathered_tick), the frame (draw_screen, draw_frame), the day
// card and picture_rand. Main thread only.
extern bool online_rules;

// A 1 Hz beat before every 60th tick of a game, the first included.
constexpr int online_beat_ticks = 60;

// The day card of a network game: 3 seconds of ticks that run no rules.
constexpr int online_card_ticks = 180;

// Card ticks still to run: set by online_day_card, one less per tick by
// run_online_tick. A rule variable of the network game beside the list in
// rules_state.h (the rollback saves it with the game's own counters).
extern int card_ticks_left;

// Whether a beat falls before tick `tick` of a network game (0 the first).
constexpr bool online_beat_due(std::uint32_t tick) { return tick % online_beat_ticks == 0; }

// change_day's card in a network game: starts the card's ticks and returns
// at once, so that the card never blocks a tick. The day_card seam while
// online_rules is set.
void online_day_card();

// Puts every variable of the rules' state to the same start on both
// machines: zeros, the pace and strength factors' and the banana look's
// start values, and the generator seeded with seed. Called by both
// machines of a network game before its first change_day.
void start_online_rules(std::uint32_t seed);

// One tick of a network game on the controls gathered: a card tick while
// card_ticks_left, else listen_Input, then in play the players, balls,
// events and the frame rules (frame_count, the brain test), in the
// game-over countdown day 0 and one tick less. Returns false when the
// countdown runs out with this tick. Called by run_gathered_tick while
// online_rules is set.
bool run_online_tick(int &countdown);

// One picture of a network game from the state, changing no rule: the day
// card during its ticks, the play frame in play, the red slide in the
// countdown. Called by the network game once per frame and by draw_frame
// while online_rules is set.
void draw_online_frame();

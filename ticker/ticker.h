// The step bodies every shell shares: one tick, one frame, one beat and
// one day-card step fed to the rules by loop_rules, what each made happen
// drawn and played, the recorder told what was fed. The shells above
// (one keyboard, the demo, a replay's playback) gather the steps and feed
// them here; the rules below never call up.
#pragma once

#include "rules/control_set.h"
#include "rules/ruleset.h"
#include "rules/step.h"

#include <string>

// The rules the shells feed: fixed by run_game when a game starts
// (keyboard_rules_now), by a replay's playback (the file's). Main thread.
extern Ruleset loop_rules;

// The rules as designed at one keyboard, with the catch box of the
// pictures loaded.
Ruleset keyboard_rules_now();

// The rules of a network game, with the catch box of the pictures loaded.
Ruleset network_rules_now();

// The part of start-up after the screen and timers: back buffer,
// pictures, sounds, players and balls. Called by initialize and by a replay
// check, which has no display. Returns false with *error set (one line) when
// a picture cannot be loaded.
bool prepare_game(std::string *error);

// One 1 Hz beat fed to the rules, recorded. Called by apply_due_beats and
// by a replay's playback at each of the file's beats.
void feed_beat();

// Runs the game's clock (standing while paused), then feeds every beat due
// now. Called by the shells before each tick, before each frame, and once
// per iteration of the title screen and the day card: a beat lands within
// one tick of when it fell.
void apply_due_beats();

// One tick fed with these controls: recorded, the rules' tick by
// loop_rules, what it made happen drawn and played. The day card it may
// have begun is the shell's to show. Returns false when the game-over
// countdown runs out with this tick.
bool feed_tick(ControlSet fed, int &countdown);

// One day-card step fed with these controls: recorded, the card's step,
// its picture when it moved, what it made happen played.
void feed_card_step(ControlSet fed);

// One frame: recorded, the frame of loop_rules (draw_game_frame), the
// checkpoint after it.
void feed_frame();

// Shows the day card by beats while the rules have one under way: once per
// 60 Hz beat the due beats, the card's controls (a stop request is quit),
// the card's step. Called by run_game at a game's start and by
// run_gathered_tick after a tick that won a day.
void show_day_card();

// The first half of run_tick: the due beats applied and the tick's controls
// gathered, with the partner. Called by run_pending_ticks before it asks
// take_pause whether the tick runs at all.
void take_tick_input();

// The rest of run_tick, on the controls take_tick_input gathered: the tick
// fed, the day card it may have begun shown, the checkpoint after it.
// Called by run_pending_ticks and run_tick. Returns false when the
// countdown runs out with this tick.
bool run_gathered_tick(int &countdown);

// One tick at one keyboard: take_tick_input, then run_gathered_tick.
bool run_tick(int &countdown);

// One frame at one keyboard: the due beats, then feed_frame. Called by
// play_pass after each batch of ticks.
void draw_frame();

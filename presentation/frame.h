// The play frame and its score bar.
#pragma once

#include "display/show.h"

#include <allegro.h>

// One play frame: filter, brain flash, balls, players, score bar, shown.
// Called by run_game once after each batch of play ticks. In a network
// game (online_rules) it changes no rule: the filter goes by the frames
// this machine drew, and the frame rules below run with the ticks instead.
void draw_screen();

// The rules that follow frames at one keyboard, which draw_screen runs
// first: count_frame adds one to frame_count and returns it; brain_test
// draws r = 10 ... 13 and, when seconds is a multiple of r, advances
// seconds and draws the brain. Called once per tick by run_online_tick in a
// network game.
int count_frame();
void brain_test();

// The score bar at the top centre of buffer. Called by draw_screen.
void draw_progress();

// Draws the brain centred onto buffer; with reduced flashing it hands the
// flash to calm_brain_flash instead. Called by draw_screen on a flash and
// by update_events on a pole change.
void draw_brain();

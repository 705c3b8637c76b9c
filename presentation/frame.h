// The play frame and its score bar.
#pragma once

#include "display/show.h"

#include <allegro.h>

// One play frame: filter, brain flash, balls, players, score bar, shown.
// Called by run_game once after each batch of play ticks.
void draw_screen();

// The score bar at the top centre of buffer. Called by draw_screen.
void draw_progress();

// Draws the brain centred onto buffer. Called by draw_screen on a flash and
// by update_events on a pole change.
void draw_brain();

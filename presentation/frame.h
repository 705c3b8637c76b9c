// The play frame and its score bar.
#pragma once

#include <allegro.h>

// One play frame: filter, brain flash, balls, players, score bar, shown.
// Called by run_game once after each batch of play ticks.
void draw_screen();

// The score bar at the top centre of buffer. Called by draw_screen.
void draw_progress();

// Draws the brain centred onto buffer. Called by draw_screen on a flash and
// by update_events on a pole change.
void draw_brain();

// Copies buffer to the screen. Called once per frame or loop iteration by
// every phase.
void show_buffer();

// Shows a 640 x 480 picture on the screen as show_buffer shows buffer: for
// what is drawn over the game's picture without touching buffer.
void show_picture(BITMAP *picture);

// Whole-buffer pixel effects: the darken filters that fade play frames into
// trails, and the slides that smear the buffer downwards.
#pragma once

#include <allegro.h>

// Keeps blue only, darkened by 10 %. Called by draw_screen on every second
// frame in the good polarity. bmp: a 32-bit memory bitmap.
void bluefilter_darken(BITMAP *bmp);

// Keeps red only, darkened by 10 %. Called by draw_screen on every second
// frame in the evil polarity. bmp: a 32-bit memory bitmap.
void redfilter_darken(BITMAP *bmp);

// Smears buffer downwards into blue. Called once per iteration of the title
// screen and of the day card.
void slide_screen_blue();

// Smears buffer downwards into red. Called once per frame of the game-over
// countdown.
void slide_screen_red();

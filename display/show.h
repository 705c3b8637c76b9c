// Showing the game's picture on the screen, scaled and centred as the
// current mode places it. Every phase ends each frame here.
#pragma once

#include <allegro.h>

// Copies buffer to the screen. Called once per frame or loop iteration by
// every phase.
void show_buffer();

// Shows a field-sized picture on the screen as show_buffer shows buffer:
// for what is drawn over the game's picture without touching buffer. Also
// where Alt+Enter and F11 switch the mode, between two frames.
void show_picture(BITMAP *picture);

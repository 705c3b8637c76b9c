// Showing the game's picture on the screen, scaled and centred as the
// current mode places it. Every phase ends each frame here.
#pragma once

#include <allegro.h>

// Copies buffer to the screen, with buffer_overlay drawn over a copy when
// one is set. Called once per frame or loop iteration by every phase.
void show_buffer();

// What show_buffer draws over the game's picture, on a copy (buffer is not
// touched): a line of the title screen or of the demo; null for none. Set
// and cleared by the title phase and the demo, main thread.
using BufferOverlay = void (*)(BITMAP *copy);
extern BufferOverlay buffer_overlay;

// Shows a field-sized picture on the screen as show_buffer shows buffer:
// for what is drawn over the game's picture without touching buffer. Also
// where Alt+Enter and F11 switch the mode, between two frames.
void show_picture(BITMAP *picture);

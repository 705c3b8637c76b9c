// The canvas the game draws on: the back buffer and the pictures, and the
// white of the screen's format. Defined in canvas.cpp.
#pragma once

#include "rules/state.h"

#include <allegro.h>

constexpr int digit_count = 10;

extern int white;  // makecol(255, 255, 255), set by initialize

// Pictures, created by initialize and destroyed by shutdown.
extern BITMAP *buffer;  // back buffer, field_width x field_height, never cleared in play
extern BITMAP *title;
extern BITMAP *bg;  // the brain
extern BITMAP *magnet[player_count];
extern BITMAP *ball[2];  // [0] evil (and the catch box), [1] good
extern BITMAP *bnana;
extern BITMAP *number[digit_count];
extern BITMAP *day_bmp;

// Top-left corner that centres a picture of size w x h on (x, y).
inline int centred_left(double x, int w) { return static_cast<int>(x - w * 0.5); }
inline int centred_top(double y, int h) { return static_cast<int>(y - h * 0.5); }

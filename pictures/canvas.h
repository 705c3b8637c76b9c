// The program's process-wide state beside the rules' own (rules/state.h):
// the pending ticks and the pictures. Defined in state.cpp.
#pragma once

#include "rules/state.h"

#include <allegro.h>

#include <atomic>

constexpr int digit_count = 10;

// Written by the timer thread as well as the main thread.
extern std::atomic<int> speed_count;  // ticks waiting; +1 at 60 Hz, -1 per tick run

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

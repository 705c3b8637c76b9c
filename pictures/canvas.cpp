/*
 * Holds the shared pictures, each null, and white, zero, until they are set.
 */
#include "pictures/canvas.h"

int white = 0;

BITMAP *buffer = nullptr;
BITMAP *title = nullptr;
BITMAP *bg = nullptr;
BITMAP *magnet[player_count] = {};
BITMAP *ball[2] = {};
BITMAP *bnana = nullptr;
BITMAP *number[digit_count] = {};
BITMAP *day_bmp = nullptr;

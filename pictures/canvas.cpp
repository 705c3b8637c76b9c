#include "game/state.h"

std::atomic<int> speed_count{0};

int white = 0;

BITMAP *buffer = nullptr;
BITMAP *title = nullptr;
BITMAP *bg = nullptr;
BITMAP *magnet[player_count] = {};
BITMAP *ball[2] = {};
BITMAP *bnana = nullptr;
BITMAP *number[digit_count] = {};
BITMAP *day_bmp = nullptr;

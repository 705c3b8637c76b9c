#include "field/balls.h"

#include "game/state.h"

void init_ball(int, bool) {}
void draw_balls() {}

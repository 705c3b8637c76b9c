#include "game/days.h"

#include "game/state.h"

void change_day() {}
void draw_day() {}
void update_events() {}

/*
 * Defines update_balls, whose empty body leaves every ball as it was.
 */
#include "field/ball_motion.h"

#include "game/state.h"

void update_balls() {}

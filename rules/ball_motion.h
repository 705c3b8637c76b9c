// Ball motion, magnet forces and catching.
#pragma once

#include "rules/ruleset.h"

// Catch, move, edges, proximity, forces and spin of every active ball; a
// catch leaves four rings and its sound. Called by tick once per play tick,
// after update_players.
void update_balls(const Ruleset &rules);

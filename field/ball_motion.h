// Ball motion, magnet forces and catching.
#pragma once

// Catch, move, edges, proximity, forces and spin of every active ball.
// Called by run_game once per play tick, after update_players.
void update_balls();

// Drawing the ball table.
#pragma once

// Draws all 300 entries onto buffer as balls or bananas. Called by
// draw_screen once per play frame, before draw_players.
void draw_balls();

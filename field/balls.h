// The ball table's respawning and drawing.
#pragma once

// Parking place of an inactive ball, outside the screen.
constexpr float parked_position = -30;

// Puts active ball i at a random place with zero velocity, drawing a grey
// streak from there to its old place when trail is set; parks an inactive
// one. Called by initialize and change_day for every index, and by
// update_balls after a catch or when a ball leaves the screen.
void init_ball(int i, bool trail);

// Draws all 300 entries onto buffer as balls or bananas. Called by
// draw_screen once per play frame, before draw_players.
void draw_balls();

// The ball table's respawning.
#pragma once

// Parking place of an inactive ball, outside the screen.
constexpr float parked_position = -30;

// Puts active ball i at a random place with zero velocity, leaving a streak
// mark from there to its old place when trail is set; parks an inactive
// one. Called by prepare_game and change_day for every index, and by
// update_balls after a catch or when a ball leaves the screen.
void init_ball(int i, bool trail);

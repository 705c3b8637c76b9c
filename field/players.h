// Drawing the two players' magnets: the tether between them, the sparks of
// a magnet near a ball, the magnets themselves.
#pragma once

// Where the picture's random numbers come from, one call a number: the
// numbers a frame step drew from the rules' generator (at one keyboard),
// or a generator of the picture's own (a network game).
using PictureNumbers = int (*)();

// Tether, sparks and the two magnets onto buffer, their jitter from
// numbers. Called by draw_screen once per play frame, after draw_balls.
void draw_players(PictureNumbers numbers);

// One line of the game's own font on a black band, centred across a
// field-sized picture: the title screen's choice and the demo's invitation.
#pragma once

#include <allegro.h>

#include <string>

// Where the lines go, in pixels from the top of the field: below the title
// picture (which covers 90 ... 390 of the 480), clear of it.
constexpr int caption_centre_y = 436;

// Half the height of a line's black band, in pixels: the 8-pixel font and
// a margin of 6 above and below.
constexpr int caption_half_height = 8 / 2 + 6;

// Draws line centred on (bmp's middle, centre_y) over a black band a few
// pixels larger than the text.
void draw_caption(BITMAP *bmp, const std::string &line, int centre_y);

// The banana look's pictures: bnana turned to each of Allegro's 256 angles
// once, then copied onto the buffer run by run, pixel for pixel what
// rotate_sprite would draw.
#pragma once

#include <allegro.h>

// Draws bnana turned by angle (Allegro units, 0 ... 255) onto bmp, its
// unturned top-left corner at (x, y) in pixels: the same pixels as
// rotate_sprite(bmp, bnana, x, y, itofix(angle)). bmp is a 32-bit memory
// bitmap and bnana 32-bit. Called by draw_balls for every banana; turns
// bnana first when bnana points at another picture than last turned.
void draw_banana(BITMAP *bmp, int x, int y, int angle);

// Turns bnana to all 256 angles (under a millisecond), replacing the turns
// of any earlier picture. Called by initialize once the pictures are loaded,
// and by whoever puts new pixels or a new picture at bnana's address.
void prepare_bananas();

// True when draw_banana copies its runs four pixels a vector (SSE2, every
// x86-64, unless built with POLARITY_VECTOR off), false when one pixel at a
// time. Read by the tests to know which form they hold to rotate_sprite.
extern const bool banana_copy_vectorized;

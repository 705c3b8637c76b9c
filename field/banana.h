// The banana look's pictures: bnana turned to each of Allegro's 256 angles
// once, then copied onto the buffer run by run, pixel for pixel what
// rotate_sprite would draw. Large bananas are drawn by rotate_sprite itself.
#pragma once

#include <allegro.h>

#include <cstddef>

// Bananas of more pixels than this are not turned in advance: their 256
// turns would hold about 256 x 4 bytes per pixel (over 300 MB for a full
// screen), so each is drawn with rotate_sprite instead. At this size the
// turns hold about 16 MB and take a fraction of a second.
constexpr int largest_turned_banana = 128 * 128;  // pixels

// Draws bnana turned by angle (Allegro units, 0 ... 255) onto bmp, its
// unturned top-left corner at (x, y) in pixels: the same pixels as
// rotate_sprite(bmp, bnana, x, y, itofix(angle)). bmp is a 32-bit memory
// bitmap and bnana 32-bit. Called by draw_balls for every banana; turns
// bnana first when bnana points at another picture than last turned.
void draw_banana(BITMAP *bmp, int x, int y, int angle);

// Turns bnana to all 256 angles (under a millisecond for the game's own),
// replacing the turns of any earlier picture; for a banana larger than
// largest_turned_banana it only lets the turns go. Called by initialize once
// the pictures are loaded, and by whoever puts new pixels or a new picture
// at bnana's address.
void prepare_bananas();

// Bytes the turns of the current banana hold (0 when it is drawn with
// rotate_sprite). Read by tests and benchmarks.
std::size_t turned_banana_bytes();

// True when draw_banana copies its runs four pixels a vector (SSE2, every
// x86-64, unless built with POLARITY_VECTOR off), false when one pixel at a
// time. Read by the tests to know which form they hold to rotate_sprite.
extern const bool banana_copy_vectorized;

// Reduced flashing: the brain of a pole change shown once, faded in and
// held steady, then left to fade with the trails, instead of stamped into
// the trails up to five times in a second. Only the picture changes: the rules draw the same random
// numbers and move the beat at the same points either way.
#pragma once

#include <allegro.h>

// Frames of one calm showing: fading in, then held; and the frames
// after it in which no new showing begins (the pole change that follows a
// run of flashes falls into the showing or this rest).
constexpr int calm_fade_in_frames = 24;
constexpr int calm_hold_frames = 60;
constexpr int calm_rest_frames = 150;

// (A fading out drawn over the trails, which the filter halves every second
// frame, would flicker; the filter's own fading is one steady fall.)

// A brain flash is due (draw_brain, when settings.reduced_flashing): starts
// a showing unless one is under way or resting. Main thread.
void calm_brain_flash();

// Draws this frame's step of the showing under way, if any, into buffer;
// counts the frame. Called by draw_screen after its filter and brain test.
void draw_calm_brain();

// Forgets any showing: the next flash shows the brain at once. For a new
// game and for the tests.
void reset_calm_brain();

// Draws picture's opaque pixels over dst with its top-left corner at
// (left, top), each blended weight / 256 of the way from dst's pixel to the
// picture's (0: unchanged, 256: as draw_sprite). Both 32-bit.
void blend_sprite(BITMAP *dst, BITMAP *picture, int left, int top, int weight);

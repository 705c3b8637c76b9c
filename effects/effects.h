// Whole-buffer pixel effects: the darken filters that fade play frames into
// trails, and the slides that smear the buffer downwards.
#pragma once

#include <allegro.h>

#include <cstdint>

// Keeps blue only, darkened by 10 %. Called by draw_screen on every second
// frame in the good polarity. bmp: a 32-bit memory bitmap.
void bluefilter_darken(BITMAP *bmp);

// Keeps red only, darkened by 10 %. Called by draw_screen on every second
// frame in the evil polarity. bmp: a 32-bit memory bitmap.
void redfilter_darken(BITMAP *bmp);

// Smears buffer downwards into blue. Called once per iteration of the title
// screen and of the day card.
void slide_screen_blue();

// Smears buffer downwards into red. Called once per frame of the game-over
// countdown.
void slide_screen_red();

// trunc(c x 0.9) for a channel value c in 0 ... 255, exactly, in integers.
// Used by the passes above; the tests hold it to the double product.
constexpr std::uint32_t darkened_channel(std::uint32_t c) { return (c * 922u) >> 10; }

// Set where the 128-bit vector forms are built: wherever SSE2 is (every
// x86-64), unless the build asks for the one-pixel forms (POLARITY_VECTOR
// off). Tested by the pixel passes here and the banana copy.
#if defined(__SSE2__) && !defined(POLARITY_NO_VECTOR)
#define POLARITY_SSE2 1
#endif

// True when the four passes above run as 128-bit vector code (SSE2, every
// x86-64, unless built with POLARITY_VECTOR off), false when they are the
// one-pixel-at-a-time forms below.
extern const bool effects_vectorized;

// The one-pixel-at-a-time forms of the four passes, identical in effect.
// The passes above are these without SSE2 or POLARITY_VECTOR; the tests and
// benchmarks call them to compare. Same arguments as their fast twins.
void bluefilter_darken_scalar(BITMAP *bmp);
void redfilter_darken_scalar(BITMAP *bmp);
void slide_screen_blue_scalar();
void slide_screen_red_scalar();

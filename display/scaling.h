// Where and how big the game's picture stands on a screen of any size: a
// whole factor k (every pixel a k x k block, sharp), centred, black around;
// or filling the screen's height, the aspect kept, each picture pixel's
// edge blended over at most one screen pixel (as sharp-bilinear scalers
// do). Pure arithmetic and pixel copies, without a display.
#pragma once

#include <allegro.h>

// The picture's place on the screen, in screen pixels.
struct Placement {
  int scale = 1;  // k: each picture pixel is a k x k block; filled: the largest that fits
  int left = 0, top = 0;
  bool filled = false;        // the picture fills width x height, not k times its size
  int width = 0, height = 0;  // filled: its size on the screen
};

// The largest whole factor at which a picture_w x picture_h picture fits in
// area_w x area_h; at least 1. Called by the display when it picks a mode.
int largest_fitting_scale(int picture_w, int picture_h, int area_w, int area_h);

// The factor of a window on a monitor_w x monitor_h desktop: the largest
// that leaves room for panels and a title bar (at most window_height_share
// of the height); at least 1.
int window_scale(int picture_w, int picture_h, int monitor_w, int monitor_h);

// Share of the desktop's height a window may take by default.
constexpr double window_height_share = 0.9;

// The factor to use: wanted (0: the largest that fits) when it fits, else
// the largest that fits. Called with the player's --scale or setting.
int fitted_scale(int wanted, int largest);

// The picture at factor k centred on a screen_w x screen_h screen.
Placement centre_picture(int picture_w, int picture_h, int scale, int screen_w, int screen_h);

// The picture filling a screen_w x screen_h screen's height with its
// aspect kept (its width, on a screen narrower than the picture's aspect),
// centred. Never smaller than the largest whole factor's picture.
Placement fill_placement(int picture_w, int picture_h, int screen_w, int screen_h);

// Copies picture into dst as width x height (each at least the picture's),
// its top-left at (left, top): each screen pixel takes the picture pixels
// it covers, in the share it covers them, so an edge between two picture
// pixels is blended over at most one screen pixel and the rest stays
// sharp. Both 32-bit bitmaps; the area must lie inside dst. Called by
// show_picture once per frame when the picture is filled.
void fill_picture(BITMAP *picture, BITMAP *dst, int left, int top, int width, int height);

// The forms fill_picture can take, alike in every pixel: one pixel at a
// time; four at a time (SSE2, with SSSE3 where there is one); eight at a
// time (AVX2); sixteen at a time (AVX-512 with its byte permutes, VBMI).
// Each processor gets the widest it has.
enum class FillForm { plain, sse2, avx2, avx512 };

// Makes fill_picture take form from now on, if this processor and build
// have it (false, nothing changed, if not). Main thread only; the tests and
// benchmarks call it to compare the forms.
bool use_fill_form(FillForm form);

// Copies picture into dst with each pixel as a scale x scale block, its
// top-left at (left, top). Both 32-bit bitmaps with line pointers the copy
// may write through (memory bitmaps, or the X screen when its pixels are the
// window's own image); the block must lie inside dst. Called by show_picture
// once per frame.
void scale_picture(BITMAP *picture, BITMAP *dst, int scale, int left, int top);

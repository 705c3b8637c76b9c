/*
 * Counts the frames between looks at the window's size, then counts how many looks in a row find
 * the same new size, and reports it once it has held steady.
 */
#include "display/size_watch.h"

bool SizeWatch::look_due() {
  if (--frames_to_look_ > 0) return false;
  frames_to_look_ = frames_per_size_look;
  return true;
}

bool SizeWatch::settled(int w, int h, int shown_w, int shown_h, int least_w, int least_h) {
  if (w < least_w || h < least_h) return false;
  // A window back at the shown size drops any count under way, so a drag that returns to its start
  // sets no mode.
  if (w == shown_w && h == shown_h) {
    looks_at_last_ = 0;
    return false;
  }
  if (w == last_w_ && h == last_h_) {
    ++looks_at_last_;
  } else {
    last_w_ = w;
    last_h_ = h;
    looks_at_last_ = 1;
  }
  // With steady_size_looks 2, a new 800 x 600 counts 1 at its first look and is followed at the
  // second; the count restarts afterwards.
  if (looks_at_last_ < steady_size_looks) return false;
  looks_at_last_ = 0;
  return true;
}

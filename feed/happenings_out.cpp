/*
 * Passes the shared happenings list on to drawing and sound, or drops it; every path empties it.
 */
#include "feed/happenings_out.h"

#include "presentation/frame.h"
#include "rules/happenings.h"
#include "sound/samples.h"

void apply_happenings() {
  draw_marks(happenings.marks);
  for (const Sound &sound : happenings.sounds) play_sound(sound);
  // Emptied so that the next step starts with no happenings.
  happenings.clear();
}

void apply_marks_only() {
  draw_marks(happenings.marks);
  happenings.clear();
}

void drop_happenings() { happenings.clear(); }

// What the rules' steps make happen beyond their own state, handed out as
// data: the marks a tick leaves in the picture (a catch's rings, a
// respawned ball's streak, the brain at a pole change) and the sounds. A
// shell draws and plays them after the step, in the order they fell, or
// drops them (ticks played again after a rollback, the demo's sounds): the
// rules go the same either way.
#pragma once

#include "rules/sounds.h"

#include <cstdint>
#include <vector>

enum class MarkKind : std::uint8_t {
  ring,    // a white circle of radius `radius` about (x, y)
  streak,  // a grey line from (x, y) to (to_x, to_y)
  brain,   // the brain, centred on the field
};

struct Mark {
  MarkKind kind;
  int x = 0, y = 0;
  int to_x = 0, to_y = 0;
  int radius = 0;
};

struct Happenings {
  std::vector<Mark> marks;
  std::vector<Sound> sounds;
  void clear() {
    marks.clear();
    sounds.clear();
  }
};

// What the steps since the shell last took them made happen: appended to by
// the rules, emptied by the shell (apply_happenings, drop_happenings) after
// each step. Main thread only.
extern Happenings happenings;

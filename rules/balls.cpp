/*
 * Respawns one ball-table entry: an index below ball_count gets a random place and zero velocity,
 * with an optional streak mark; any index at or past it is parked off screen.
 */
#include "rules/balls.h"

#include "rules/happenings.h"
#include "rules/random.h"
#include "rules/state.h"

void init_ball(int i, bool trail) {
  Ball &ball_entry = b[i];
  if (i < ball_count) {
    // Both numbers are drawn before trail is checked, so trail never changes how many numbers the
    // generator gives.
    const int nx = game_rand() % field_width;
    const int ny = game_rand() % field_height;
    if (trail) {
      Mark streak{MarkKind::streak};
      streak.x = nx, streak.y = ny;
      streak.to_x = static_cast<int>(ball_entry.x), streak.to_y = static_cast<int>(ball_entry.y);
      happenings.marks.push_back(streak);
    }
    ball_entry.x = static_cast<float>(nx);
    ball_entry.y = static_cast<float>(ny);
    ball_entry.vy = 0;
    ball_entry.vx = 0;
  } else {
    ball_entry.x = parked_position;
    ball_entry.y = parked_position;
  }
}

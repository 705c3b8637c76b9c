#include "field/balls.h"

#include "field/banana.h"
#include "game/random.h"
#include "game/state.h"

#include <cmath>

namespace {

constexpr int full_turn = 256;  // Allegro angle units

// Allegro angle of a banana: trunc(spin) mod 256, reduced while still a real
// so that a spin beyond the int range never reaches a conversion.
int banana_angle(float spin) {
  const int turns = static_cast<int>(std::fmod(static_cast<double>(spin), full_turn));
  return (turns % full_turn + full_turn) % full_turn;
}

}  // namespace

void init_ball(int i, bool trail) {
  Ball &ball_entry = b[i];
  if (i < ball_count) {
    const int nx = game_rand() % field_width;
    const int ny = game_rand() % field_height;
    if (trail) {
      fastline(buffer, nx, ny, static_cast<int>(ball_entry.x), static_cast<int>(ball_entry.y),
               makecol(128, 128, 128));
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

void draw_balls() {
  for (const Ball &ball_entry : b) {
    if (bnanas) {
      draw_banana(buffer, centred_left(ball_entry.x, bnana->w), centred_top(ball_entry.y, bnana->h),
                  banana_angle(ball_entry.spin));
    } else {
      BITMAP *picture = evil_balls ? ball[0] : ball[1];
      draw_sprite(buffer, picture, centred_left(ball_entry.x, picture->w),
                  centred_top(ball_entry.y, picture->h));
    }
  }
}

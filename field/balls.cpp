#include "field/balls.h"

#include "field/banana.h"
#include "pictures/canvas.h"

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

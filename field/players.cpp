/*
 * Draws the magnets' tether, the sparks of near magnets and the magnets onto buffer each play
 * frame. Every random jitter comes from the numbers function passed down, one call per number.
 * draw_players draws the tether first, then each player's sparks under its magnet picture.
 * Changing the count or order of numbers() calls shifts every later draw.
 */
#include "field/players.h"

#include "pictures/canvas.h"
#include "rules/frame_rules.h"
#include "rules/players.h"

namespace {

constexpr int sparks_with_ring = 3;

// A spark's random offset: ((r mod c) x r) mod c, twice, subtracted.
int spark_offset(int c, PictureNumbers numbers) {
  // Each term lies in 0 ... c-1, so the offset lies in -(c-1) ... c-1; with c = 100 and draws 250,
  // 7, first is (50 x 7) % 100 = 50.
  const int a = numbers() % c;
  const int first = a * numbers() % c;
  const int b = numbers() % c;
  const int second = b * numbers() % c;
  return first - second;
}

// A tether end: coordinate minus j in single precision, plus the jitter.
int jittered(float coordinate, int j, int jitter) {
  const float shifted = static_cast<float>(static_cast<double>(coordinate) - j);
  return static_cast<int>(static_cast<double>(shifted) + jitter);
}

void draw_tether(PictureNumbers numbers) {
  const float d2 = magnet_distance_sq();
  if (d2 <= tether_distance_sq) return;
  constexpr double per_square_pixel = 1.5625e-6f;  // 1 / 800^2: white at 800 pixels
  // At 800 pixels d2 is 640000, so s = 1.0 and c = 255; at 400 pixels s = 0.25 and c = 63.
  const float s = static_cast<float>(d2 * per_square_pixel);
  // Not limited to 255: magnets beyond 800 pixels pass more to makecol.
  const int c = static_cast<int>(s * 255.0);
  for (int j = 1; j <= tether_lines; ++j) {
    // With j = 1 every jitter is 0, and later lines may stray further; the four draws run in this
    // order: end 1 y, x, then end 0 y, x.
    const int jitter_1y = numbers() % j;
    const int jitter_1x = numbers() % j;
    const int jitter_0y = numbers() % j;
    const int jitter_0x = numbers() % j;
    fastline(buffer, jittered(p[0].x, j, jitter_0x), jittered(p[0].y, j, jitter_0y),
             jittered(p[1].x, j, jitter_1x), jittered(p[1].y, j, jitter_1y), makecol(c, c, c));
  }
}

void draw_sparks(const Player &player, PictureNumbers numbers) {
  const int x = static_cast<int>(player.x);
  const int y = static_cast<int>(player.y);
  for (int j = 1; j <= sparks; ++j) {
    // c, in 64 ... 255, sets the colour, the offset's range and the ring's radius: 30 at c = 64,
    // 17 at c = 255.
    const int c = numbers() % 192 + 64;
    const int colour = evil_balls ? makecol(c, 16, 16) : makecol(16, 16, c);
    const int oy = spark_offset(c, numbers);
    const int ox = spark_offset(c, numbers);
    fastline(buffer, x, y, static_cast<int>(player.x + ox * 0.2),
             static_cast<int>(player.y + oy * 0.2), colour);
    if (j <= sparks_with_ring) circle(buffer, x, y, static_cast<int>(35 - c * 0.07), colour);
  }
}

}  // namespace

void draw_players(PictureNumbers numbers) {
  draw_tether(numbers);
  for (int i = 0; i < player_count; ++i) {
    if (p[i].near) draw_sparks(p[i], numbers);
    draw_sprite(buffer, magnet[i], centred_left(p[i].x, magnet[i]->w),
                centred_top(p[i].y, magnet[i]->h));
  }
}

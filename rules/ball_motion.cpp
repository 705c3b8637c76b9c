#include "rules/ball_motion.h"

#include "rules/balls.h"
#include "rules/happenings.h"
#include "rules/random.h"
#include "rules/state.h"

// The magnet forces call the C library's sin, cos, sqrt and atan each as
// written: the build compiles this file with -fno-builtin-sin, -cos, -sqrt
// and -atan (CMakeLists.txt). Left to itself GCC fuses a sin and a cos of
// the same angle into one sincos call, and glibc's sincos differs from its
// sin and cos in the last bit of a few velocities, which recorded games
// catch. (The game long had this only by accident: Allegro's header
// declares its fixed-point sin, cos, sqrt and atan beside the C library's,
// which takes those builtins away from any file that includes it.)
#include <cmath>
#include <cstdlib>

namespace {

// A ball whose truncated offsets from a magnet lie within this on both axes
// makes the magnet spark.
constexpr int near_reach = 49;

constexpr int catch_rings = 4;

struct Force {
  double x, y;
};

// Inside the catch box of a player: truncated offsets smaller in magnitude
// than the evil-ball picture.
bool caught_by(const Ball &ball_entry, const Player &player, const Ruleset &rules) {
  const int dx = static_cast<int>(static_cast<double>(ball_entry.x) - player.x);
  const int dy = static_cast<int>(static_cast<double>(ball_entry.y) - player.y);
  return std::abs(dx) < rules.catch_w && std::abs(dy) < rules.catch_h;
}

bool within_reach(const Ball &ball_entry, const Player &player) {
  const int dy = static_cast<int>(static_cast<double>(ball_entry.y) - player.y);
  const int dx = static_cast<int>(static_cast<double>(ball_entry.x) - player.x);
  return dy >= -near_reach && dy <= near_reach && dx >= -near_reach && dx <= near_reach;
}

void score_catch(const Ball &ball_entry) {
  const int inc = 50 / ball_count + 1;
  if (evil_balls)
    score -= inc;
  else
    score += 4 * inc;

  const int x = static_cast<int>(ball_entry.x);
  const int y = static_cast<int>(ball_entry.y);
  for (int j = 0; j < catch_rings; ++j) {
    Mark ring{MarkKind::ring};
    ring.x = x, ring.y = y;
    ring.radius = 2 * j * j + game_rand() % 5 + 16;
    happenings.marks.push_back(ring);
  }

  happenings.sounds.push_back(draw_sound(evil_balls ? Effect::evil_catch : Effect::good_catch));
}

// The push (good) or pull (evil) of one magnet. The plain arc tangent points
// (cos a, sin a) away from the magnet only right of it, which makes one side
// half as strong. A ball on the magnet's very centre has no direction and
// gets nothing, so no NaN ever enters a ball.
Force magnet_force(const Ball &ball_entry, const Player &player) {
  const double dx = static_cast<double>(ball_entry.x) - player.x;
  const double dy = static_cast<double>(ball_entry.y) - player.y;
  if (dx == 0 && dy == 0) return {0, 0};

  const double a = static_cast<float>(std::atan(dy / dx));
  const double dist = static_cast<float>(std::sqrt(dx * dx + dy * dy));
  const double k = (evil_balls ? 0.6 : 0.4) * time_is_kameli;
  constexpr double G = 1000.667259;

  const bool full_strength = (dx < 0) == evil_balls;
  if (full_strength) return {G * std::cos(a) / dist * k, G * std::sin(a) / dist * k};
  return {-0.5 * std::cos(a) * G / dist * k, -0.5 * std::sin(a) * G / dist * k};
}

}  // namespace

void update_balls(const Ruleset &rules) {
  for (int i = 0; i < ball_count; ++i) {
    Ball &ball_entry = b[i];

    if (caught_by(ball_entry, p[0], rules) || caught_by(ball_entry, p[1], rules)) {
      score_catch(ball_entry);
      init_ball(i, false);
    }

    ball_entry.x = static_cast<float>(static_cast<double>(ball_entry.x) + ball_entry.vx);
    ball_entry.y = static_cast<float>(static_cast<double>(ball_entry.y) + ball_entry.vy);

    // Each test sees the place the one before left.
    if (ball_entry.x <= 0) init_ball(i, true);
    if (ball_entry.y <= 0) init_ball(i, true);
    if (ball_entry.x >= field_width) init_ball(i, true);
    if (ball_entry.y >= field_height) init_ball(i, true);

    for (Player &player : p) {
      if (within_reach(ball_entry, player)) player.near = true;
    }

    // The old velocity does not carry over.
    const Force first = magnet_force(ball_entry, p[0]);
    ball_entry.vx = static_cast<float>(first.x);
    ball_entry.vy = static_cast<float>(first.y);
    const Force second = magnet_force(ball_entry, p[1]);
    ball_entry.vx = static_cast<float>(ball_entry.vx + second.x);
    ball_entry.vy = static_cast<float>(ball_entry.vy + second.y);

    constexpr double spin_rate = 0.017857f;
    const double centre_x = field_width * 0.5;
    const double centre_y = field_height * 0.5;
    ball_entry.spin = static_cast<float>(
        ball_entry.spin + (((centre_x - ball_entry.x) + centre_y) - ball_entry.y) * spin_rate);
  }
}

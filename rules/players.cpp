/*
 * Moves the two magnets in p. listen_Input adds thrust from the held controls. Then
 * update_players, once a tick, bounces each magnet at the field edges, moves it, springs it toward
 * the vertical centre and damps it, and finally draws the pair together when they are far apart.
 * Each result is rounded to float as it is stored, so the order of these steps fixes the exact
 * bits that snapshots and checksums read.
 */
#include "rules/players.h"

#include "rules/state.h"

namespace {

// Start places beside the centre, in pixels.
constexpr double start_offset = 48;

// Beyond this squared distance (100 pixels) the magnets pull on each other.
constexpr double pull_distance_sq = 10000.0f;

// Adds (sign x thrust) to a player's velocity, as one held key does.
void push(Player &player, double sign) {
  // Both components change together, so a push is along a diagonal: with time_is_kameli at 0.05,
  // vx grows by about 0.015 and vy by about 0.01.
  const double k = time_is_kameli;
  player.vx = static_cast<float>(player.vx + sign * thrust_x * k);
  player.vy = static_cast<float>(player.vy + sign * thrust_y * k);
}

// At or beyond an edge: turn the component round and take one step with it.
void bounce(float &position, float &velocity) {
  // The bounced magnet moves once here and once more in the regular move. For example, x = -2 with
  // vx = -3 gives vx = 3 and x = 1, and then x = 4.
  velocity = -velocity;
  position = static_cast<float>(static_cast<double>(position) + velocity);
}

}  // namespace

float magnet_distance_sq() {
  const double dx = static_cast<double>(p[0].x) - p[1].x;
  const double dy = static_cast<double>(p[0].y) - p[1].y;
  return static_cast<float>(dx * dx + dy * dy);
}

void init_players() {
  const double centre_x = field_width * 0.5;
  const double centre_y = field_height * 0.5;
  p[0].x = static_cast<float>(centre_x - start_offset);
  p[1].x = static_cast<float>(centre_x + start_offset);
  for (Player &player : p) {
    player.y = static_cast<float>(centre_y);
    player.vx = 0;
    player.vy = 0;
  }
}

void clear_nearness() {
  for (Player &player : p) player.near = false;
}

void listen_Input(ControlSet held) {
  // quit is only ever set here, never cleared. Holding both controls of a pair pushes one way and
  // then the other.
  if (holds(held, control_quit)) quit = true;
  if (holds(held, control_p1_up_left)) push(p[0], -1);
  if (holds(held, control_p1_down_right)) push(p[0], +1);
  if (holds(held, control_p2_up_left)) push(p[1], -1);
  if (holds(held, control_p2_down_right)) push(p[1], +1);
}

void update_players() {
  const double centre_y = field_height * 0.5;
  for (Player &player : p) {
    // Reset each tick before the balls run, so near only says what this tick found.
    player.near = false;
    if (player.x <= 0) bounce(player.x, player.vx);
    if (player.x >= field_width) bounce(player.x, player.vx);
    if (player.y <= 0) bounce(player.y, player.vy);
    if (player.y >= field_height) bounce(player.y, player.vy);
    player.x = static_cast<float>(static_cast<double>(player.x) + player.vx);
    player.y = static_cast<float>(static_cast<double>(player.y) + player.vy);
    // Vertical only, and it uses y after the move. For example, y = 290 with vy = 0 gives vy = 0 -
    // 50 x 0.01 x 0.05 = -0.025, and damping then makes it -0.024975.
    player.vy =
        static_cast<float>(player.vy - (player.y - centre_y) * magnet_spring * time_is_money);
    player.vy = static_cast<float>(player.vy * magnet_damping);
    player.vx = static_cast<float>(player.vx * magnet_damping);
  }
  // The pull comes after damping, from the moved positions. For example, x0 = 100 and x1 = 300 on
  // one row gives 40000 > 10000, and p[0].vx gains 0.02 while p[1].vx loses 0.02.
  if (magnet_distance_sq() > pull_distance_sq) {
    const double x0 = p[0].x, y0 = p[0].y, x1 = p[1].x, y1 = p[1].y;
    p[0].vx = static_cast<float>(p[0].vx - (x0 - x1) * magnet_pull * time_is_money);
    p[1].vx = static_cast<float>(p[1].vx - (x1 - x0) * magnet_pull * time_is_money);
    p[0].vy = static_cast<float>(p[0].vy - (y0 - y1) * magnet_pull * time_is_money);
    p[1].vy = static_cast<float>(p[1].vy - (y1 - y0) * magnet_pull * time_is_money);
  }
}

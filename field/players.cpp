#include "field/players.h"

#include "controls/controls.h"
#include "game/random.h"
#include "game/state.h"

namespace {

// Start places beside the centre, in pixels.
constexpr double start_offset = 48;

// Beyond this squared distance (100 pixels) the magnets pull on each other.
constexpr double pull_distance_sq = 10000.0f;
// Beyond this squared distance (about 173 pixels) the tether is drawn.
constexpr double tether_distance_sq = 30000;

constexpr int tether_lines = 4;
constexpr int sparks = 6;
constexpr int sparks_with_ring = 3;

// Squared distance between the magnets, rounded to single precision.
float magnet_distance_sq() {
  const double dx = static_cast<double>(p[0].x) - p[1].x;
  const double dy = static_cast<double>(p[0].y) - p[1].y;
  return static_cast<float>(dx * dx + dy * dy);
}

// Adds (sign x thrust) to a player's velocity, as one held key does.
void push(Player &player, double sign) {
  const double k = time_is_kameli;
  player.vx = static_cast<float>(player.vx + sign * thrust_x * k);
  player.vy = static_cast<float>(player.vy + sign * thrust_y * k);
}

// At or beyond an edge: turn the component round and take one step with it.
void bounce(float &position, float &velocity) {
  velocity = -velocity;
  position = static_cast<float>(static_cast<double>(position) + velocity);
}

// A spark's random offset: ((r mod c) x r) mod c, twice, subtracted.
int spark_offset(int c) {
  const int a = picture_rand() % c;
  const int first = a * picture_rand() % c;
  const int b = picture_rand() % c;
  const int second = b * picture_rand() % c;
  return first - second;
}

// A tether end: coordinate minus j in single precision, plus the jitter.
int jittered(float coordinate, int j, int jitter) {
  const float shifted = static_cast<float>(static_cast<double>(coordinate) - j);
  return static_cast<int>(static_cast<double>(shifted) + jitter);
}

void draw_tether() {
  const float d2 = magnet_distance_sq();
  if (d2 <= tether_distance_sq) return;
  constexpr double per_square_pixel = 1.5625e-6f;  // 1 / 800^2: white at 800 pixels
  const float s = static_cast<float>(d2 * per_square_pixel);
  // Not limited to 255: magnets beyond 800 pixels pass more to makecol.
  const int c = static_cast<int>(s * 255.0);
  for (int j = 1; j <= tether_lines; ++j) {
    const int jitter_1y = picture_rand() % j;
    const int jitter_1x = picture_rand() % j;
    const int jitter_0y = picture_rand() % j;
    const int jitter_0x = picture_rand() % j;
    fastline(buffer, jittered(p[0].x, j, jitter_0x), jittered(p[0].y, j, jitter_0y),
             jittered(p[1].x, j, jitter_1x), jittered(p[1].y, j, jitter_1y), makecol(c, c, c));
  }
}

void draw_sparks(const Player &player) {
  const int x = static_cast<int>(player.x);
  const int y = static_cast<int>(player.y);
  for (int j = 1; j <= sparks; ++j) {
    const int c = picture_rand() % 192 + 64;
    const int colour = evil_balls ? makecol(c, 16, 16) : makecol(16, 16, c);
    const int oy = spark_offset(c);
    const int ox = spark_offset(c);
    fastline(buffer, x, y, static_cast<int>(player.x + ox * 0.2),
             static_cast<int>(player.y + oy * 0.2), colour);
    if (j <= sparks_with_ring) circle(buffer, x, y, static_cast<int>(35 - c * 0.07), colour);
  }
}

}  // namespace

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

void listen_Input() {
  if (holds(controls, control_quit)) quit = true;
  if (holds(controls, control_p1_up_left)) push(p[0], -1);
  if (holds(controls, control_p1_down_right)) push(p[0], +1);
  if (holds(controls, control_p2_up_left)) push(p[1], -1);
  if (holds(controls, control_p2_down_right)) push(p[1], +1);
}

void update_players() {
  const double centre_y = field_height * 0.5;

  for (Player &player : p) {
    player.near = false;
    if (player.x <= 0) bounce(player.x, player.vx);
    if (player.x >= field_width) bounce(player.x, player.vx);
    if (player.y <= 0) bounce(player.y, player.vy);
    if (player.y >= field_height) bounce(player.y, player.vy);

    player.x = static_cast<float>(static_cast<double>(player.x) + player.vx);
    player.y = static_cast<float>(static_cast<double>(player.y) + player.vy);

    player.vy =
        static_cast<float>(player.vy - (player.y - centre_y) * magnet_spring * time_is_money);
    player.vy = static_cast<float>(player.vy * magnet_damping);
    player.vx = static_cast<float>(player.vx * magnet_damping);
  }

  if (magnet_distance_sq() > pull_distance_sq) {
    const double x0 = p[0].x, y0 = p[0].y, x1 = p[1].x, y1 = p[1].y;
    p[0].vx = static_cast<float>(p[0].vx - (x0 - x1) * magnet_pull * time_is_money);
    p[1].vx = static_cast<float>(p[1].vx - (x1 - x0) * magnet_pull * time_is_money);
    p[0].vy = static_cast<float>(p[0].vy - (y0 - y1) * magnet_pull * time_is_money);
    p[1].vy = static_cast<float>(p[1].vy - (y1 - y0) * magnet_pull * time_is_money);
  }
}

void draw_players() {
  draw_tether();
  for (int i = 0; i < player_count; ++i) {
    if (p[i].near) draw_sparks(p[i]);
    draw_sprite(buffer, magnet[i], centred_left(p[i].x, magnet[i]->w),
                centred_top(p[i].y, magnet[i]->h));
  }
}

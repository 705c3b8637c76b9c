#include "partner/partner.h"

#include "pacing/pacing.h"
#include "pictures/canvas.h"
#include "rules/players.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr double pull_distance_sq = 10000.0f;
// The pace factor swings unseen around this; a player feels its mean.
constexpr double felt_pace = 0.062;

// A plan: hold first for hold ticks, then second to the horizon.
struct Plan {
  int first, second, hold;
};
constexpr int holds[] = {12, 40, 90};
constexpr int actions[] = {-1, 0, +1};

// Positions along a plan are looked at every sample_ticks ticks.
constexpr int sample_ticks = 3;
constexpr int samples = partner_horizon / sample_ticks;

// The beat's course before a pole change: the brain flashes from beat 10
// on and runs the beat up to 14 within a few frames; the poles flip soon
// after the beat reaches 15, a second later.
constexpr int flashes_from = 10;
constexpr int flips_from = 15;
constexpr int flip_after_flashes = 40;  // ticks, from the first flash
// Ticks on either side of the expected flip that the partner treats as
// evil: it cannot know the moment better than that.
constexpr int flip_margin = 30;

// Weights of the plan's value, in points of score.
constexpr double good_catch_points = 4;    // times the catch increment
constexpr double evil_catch_points = 1.5;  // more than its cost: every one brings game over nearer
constexpr double late_catch_discount = 0.4;
constexpr double near_miss_distance = 60;
constexpr double near_miss_points = 0.4;
constexpr double crowd_distance = 120;
constexpr double reach_distance = 500;
constexpr double reach_points = 0.25;
constexpr double tether_free = 220;  // pixels apart before the partner minds the tether
constexpr double tether_scale = 100;
constexpr double tether_points = 0.3;
constexpr double in_the_way = 36;  // pixels: closer to the other magnet is in its way
constexpr double keep_plan_points = 0.05;
// Slack on the catch box: the path is only looked at every few ticks.
constexpr double catch_slack = 4;

struct Body {
  double x, y, vx, vy;
};

// One tick of both magnets, as update_players moves them, with `mine`
// thrusting by action (-1, 0, +1).
void step(Body &mine, Body &theirs, int action, double k) {
  mine.vx += action * thrust_x * k;
  mine.vy += action * thrust_y * k;
  for (Body *m : {&mine, &theirs}) {
    if (m->x <= 0 || m->x >= field_width) m->vx = -m->vx, m->x += m->vx;
    if (m->y <= 0 || m->y >= field_height) m->vy = -m->vy, m->y += m->vy;
    m->x += m->vx;
    m->y += m->vy;
    m->vy -= (m->y - field_height * 0.5) * magnet_spring * felt_pace;
    m->vy *= magnet_damping;
    m->vx *= magnet_damping;
  }
  const double dx = mine.x - theirs.x, dy = mine.y - theirs.y;
  if (dx * dx + dy * dy > pull_distance_sq) {
    const double f = magnet_pull * felt_pace;
    mine.vx -= dx * f, theirs.vx += dx * f;
    mine.vy -= dy * f, theirs.vy += dy * f;
  }
}

struct Point {
  double x, y;
};

struct Path {
  Point mine[samples + 1], theirs[samples + 1];
};

Path follow(const Plan &plan, Body mine, Body theirs, double k) {
  Path path;
  path.mine[0] = {mine.x, mine.y};
  path.theirs[0] = {theirs.x, theirs.y};
  for (int t = 1; t <= partner_horizon; ++t) {
    step(mine, theirs, t <= plan.hold ? plan.first : plan.second, k);
    if (t % sample_ticks == 0) {
      path.mine[t / sample_ticks] = {mine.x, mine.y};
      path.theirs[t / sample_ticks] = {theirs.x, theirs.y};
    }
  }
  return path;
}

double distance(Point a, Point b) { return std::hypot(a.x - b.x, a.y - b.y); }

// What the partner sees of the field now.
struct Sight {
  int magnet;
  Body mine, theirs;
  double k;            // the day's strength, as the day tells it
  double increment;    // points a catch is worth: as the score bar shows them move
  double catch_reach;  // the catch box, as wide as the ball picture
  bool evil;
  int flip_at;  // ticks until the poles are expected to flip
};

// Ticks until the poles flip, from the beat and its flashes.
int expected_flip() {
  const int beat = seconds;
  if (beat >= flips_from) return 0;
  if (beat >= flashes_from) return flip_after_flashes;
  return (flashes_from - beat) * ticks_per_second - ticks_per_second / 2 + flip_after_flashes;
}

// Whether the balls are to be treated as evil at tick t from now.
bool evil_at(const Sight &s, int t) {
  return s.evil ? t < s.flip_at + flip_margin : t >= s.flip_at - flip_margin;
}

// The first sample at which a ball moving on as it moves now lies within
// reach of the path; samples + 1 when never. *closest is the least distance.
int first_touch(const Point *path, const Ball &ball, double reach, double *closest) {
  *closest = std::numeric_limits<double>::max();
  for (int i = 0; i <= samples; ++i) {
    const double t = i * sample_ticks;
    const double d = distance(path[i], {ball.x + ball.vx * t, ball.y + ball.vy * t});
    *closest = std::min(*closest, d);
    if (d < reach) return i;
  }
  return samples + 1;
}

double value(const Path &path, const Sight &s, const int *their_touch) {
  double v = 0;
  const Point end = path.mine[samples];
  double nearest_good = reach_distance;
  for (int i = 0; i < ball_count; ++i) {
    double closest;
    const int touch = first_touch(path.mine, b[i], s.catch_reach, &closest);
    const int t = touch * sample_ticks;
    if (touch <= samples) {
      const double late = 1 - late_catch_discount * t / partner_horizon;
      if (evil_at(s, t))
        v -= evil_catch_points * s.increment * late;
      else if (touch < their_touch[i])  // theirs, when the other gets there first
        v += good_catch_points * s.increment * late;
      continue;
    }
    const Point at_end = {b[i].x + b[i].vx * partner_horizon, b[i].y + b[i].vy * partner_horizon};
    const double d = distance(end, at_end);
    if (evil_at(s, partner_horizon)) {
      if (d < crowd_distance)
        v -= s.increment * (1 - d / crowd_distance) * (1 - d / crowd_distance);
    } else if (their_touch[i] > samples) {
      nearest_good = std::min(nearest_good, d);
    }
    if (closest < near_miss_distance && evil_at(s, 0))
      v -= near_miss_points * s.increment * (1 - closest / near_miss_distance);
  }
  if (!evil_at(s, partner_horizon))
    v += reach_points * good_catch_points * s.increment * (1 - nearest_good / reach_distance);

  // Neither drag the other magnet by the tether nor get in its way.
  const double apart = distance(end, path.theirs[samples]);
  if (apart > tether_free) {
    const double over = (apart - tether_free) / tether_scale;
    v -= tether_points * s.increment * over * over;
  }
  for (int i = 1; i <= samples; ++i)
    if (distance(path.mine[i], path.theirs[i]) < in_the_way) {
      v -= s.increment;
      break;
    }
  return v;
}

// The partner's memory of each magnet: the plan it holds and for how long.
struct Memory {
  Plan plan{0, 0, 0};
  int age = 0;
  bool planned = false;
};
Memory memory[player_count];

Body body_of(const Player &player) { return {player.x, player.y, player.vx, player.vy}; }

Plan choose(int magnet) {
  Sight s;
  s.magnet = magnet;
  s.mine = body_of(p[magnet]);
  s.theirs = body_of(p[1 - magnet]);
  s.k = day * 0.01 + 0.05;
  s.increment = 50 / std::max(ball_count, 1) + 1;
  s.catch_reach = (ball[0] ? std::max(ball[0]->w, ball[0]->h) : 0) + catch_slack;
  s.evil = evil_balls;
  s.flip_at = expected_flip();

  // Where the other magnet goes on its own, and which balls it takes first.
  const Path idle = follow({0, 0, 0}, s.mine, s.theirs, s.k);
  static int their_touch[max_balls];
  for (int i = 0; i < ball_count; ++i) {
    double closest;
    their_touch[i] = first_touch(idle.theirs, b[i], s.catch_reach, &closest);
  }

  // The plan held so far, from where it has got to, is weighed first and
  // kept unless another is better: a fresh plan that starts the same way
  // later would put off its end for ever.
  const Memory &m = memory[magnet];
  Plan best{0, 0, 0};
  double best_value = -std::numeric_limits<double>::max();
  const auto weigh = [&](const Plan &plan, double bonus) {
    const double v = value(follow(plan, s.mine, s.theirs, s.k), s, their_touch) + bonus;
    if (v > best_value) best_value = v, best = plan;
  };
  if (m.planned)
    weigh({m.plan.first, m.plan.second, std::max(m.plan.hold - m.age, 0)},
          keep_plan_points * s.increment);
  for (const int hold : holds)
    for (const int first : actions)
      for (const int second : actions)
        if (first != second || hold == holds[0]) weigh({first, second, hold}, 0);
  return best;
}

}  // namespace

ControlSet partner_steering(int magnet) {
  Memory &m = memory[magnet];
  if (!m.planned || m.age >= partner_replan_ticks) {
    m.plan = choose(magnet);
    m.age = 0;
    m.planned = true;
  }
  const int action = m.age < m.plan.hold ? m.plan.first : m.plan.second;
  ++m.age;
  if (action < 0) return control_bit(up_left_control(magnet));
  if (action > 0) return control_bit(down_right_control(magnet));
  return 0;
}

void reset_partners() {
  for (Memory &m : memory) m = Memory{};
}

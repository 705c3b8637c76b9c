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

// A plan: hold now until change, then first until change + hold, then
// second to the horizon. Actions: -1 up-left, 0 neither key, +1 down-right.
struct Plan {
  int now, change, first, hold, second;
  int at(int t) const { return t < change ? now : t < change + hold ? first : second; }
};
constexpr int holds[] = {12, 40, 90};
constexpr int actions[] = {-1, 0, +1};

// Calm hands, as a player's: a key is held or left up for at least
// least_hold ticks, except to dodge a ball that will hit it within
// dodge_ticks; and each press or release spends one of a few changes that
// come back one every change_ticks (75 a minute), so that the hands are
// still for a while after a burst. Dodges spend them too, down to
// change_debt.
constexpr int least_hold = 8;
constexpr int dodge_ticks = 24;
constexpr int change_ticks = 48;
constexpr double most_changes = 3;
constexpr double change_debt = -1;

// Presses and releases from one action to another.
int key_changes(int from, int to) { return from == to ? 0 : from * to < 0 ? 2 : 1; }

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
// Beside a player who leaves their magnet alone the partner keeps the
// tether slack: each pixel that magnet would go, within the plan or later
// on the speed the plan leaves it, costs this much of a catch's increment.
constexpr double drag_points = 0.1;
constexpr double drag_after = 150;  // ticks it is thought to coast on after the plan
// A magnet left alone catches every evil ball that comes its way, and they
// come slower from its right: the partner takes it to the field's left edge,
// level with the middle where the spring holds it, so that all of them do.
// Each pixel it brings it nearer there is worth this much.
constexpr double park_x = 30;
constexpr double park_points = 0.15;
// A magnet whose player has not steered it for this long is left alone.
constexpr int alone_after = 2 * ticks_per_second;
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
  double their_way;  // how far the other magnet goes along the plan, and coasts on after it
};

Path follow(const Plan &plan, Body mine, Body theirs, double k) {
  Path path;
  path.mine[0] = {mine.x, mine.y};
  path.theirs[0] = {theirs.x, theirs.y};
  for (int t = 1; t <= partner_horizon; ++t) {
    step(mine, theirs, plan.at(t - 1), k);
    if (t % sample_ticks == 0) {
      path.mine[t / sample_ticks] = {mine.x, mine.y};
      path.theirs[t / sample_ticks] = {theirs.x, theirs.y};
    }
  }
  path.their_way = std::hypot(theirs.vx, theirs.vy) * drag_after;
  for (int i = 1; i <= samples; ++i)
    path.their_way += std::hypot(path.theirs[i].x - path.theirs[i - 1].x,
                                 path.theirs[i].y - path.theirs[i - 1].y);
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
  int flip_at;        // ticks until the poles are expected to flip
  bool theirs_alone;  // nobody steers the other magnet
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

// Where a ball goes along a plan, sample by sample: driven by both magnets
// where the plan has them, as the game drives it (pushed away from each when
// good, pulled in when evil, at full strength on one side of a magnet and
// half on the other, falling off with distance). Once it leaves the field it
// is gone (it comes back somewhere unknown): its later samples stay outside.
constexpr double ball_force = 1000.667259;
constexpr double least_distance_sq = 100;  // the force near a centre, capped

void ball_way(const Path &path, const Ball &ball, bool evil_now, int flip_at, double k,
              Point *way) {
  double x = ball.x, y = ball.y, vx = ball.vx, vy = ball.vy;
  way[0] = {x, y};
  for (int i = 1; i <= samples; ++i) {
    if (x <= 0 || y <= 0 || x >= field_width || y >= field_height) {
      way[i] = {x, y};
      continue;
    }
    x += vx * sample_ticks, y += vy * sample_ticks;
    vx = vy = 0;
    const bool evil = evil_now != (i * sample_ticks >= flip_at);
    const double strength = ball_force * k * (evil ? -0.6 : 0.4);
    for (const Point m : {path.mine[i], path.theirs[i]}) {
      const double dx = x - m.x, dy = y - m.y;
      // Good balls: full push when right of the magnet; evil: full pull when left.
      const double side = (dx >= 0) == evil ? 0.5 : 1;
      const double f = strength * side / std::max(dx * dx + dy * dy, least_distance_sq);
      vx += dx * f, vy += dy * f;
    }
    way[i] = {x, y};
  }
}

// The first sample at which a ball along its way lies within reach of the
// path; samples + 1 when never. *closest is the least distance.
int first_touch(const Point *path, const Point *way, double reach, double *closest) {
  *closest = std::numeric_limits<double>::max();
  for (int i = 0; i <= samples; ++i) {
    const double d = distance(path[i], way[i]);
    *closest = std::min(*closest, d);
    if (d < reach) return i;
  }
  return samples + 1;
}

// A ball's way along a path (into way), and the first sample at which it
// lies within the catch box of `along`, one of the path's two magnets.
int touch_along(const Path &path, const Point *along, const Ball &ball, const Sight &s, Point *way,
                double *closest) {
  ball_way(path, ball, s.evil, s.flip_at, s.k, way);
  return first_touch(along, way, s.catch_reach, closest);
}

double value(const Path &path, const Sight &s, const int *their_touch) {
  double v = 0;
  const Point end = path.mine[samples];
  double nearest_good = reach_distance;
  for (int i = 0; i < ball_count; ++i) {
    double closest;
    Point way[samples + 1];
    const int touch = touch_along(path, path.mine, b[i], s, way, &closest);
    const int t = touch * sample_ticks;
    if (touch <= samples) {
      const double late = 1 - late_catch_discount * t / partner_horizon;
      if (evil_at(s, t))
        v -= evil_catch_points * s.increment * late;
      else if (touch < their_touch[i])  // theirs, when the other gets there first
        v += good_catch_points * s.increment * late;
      continue;
    }
    const double d = distance(end, way[samples]);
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
  if (s.theirs_alone) {
    const Point park = {park_x, field_height * 0.5};
    v -= drag_points * s.increment * path.their_way;
    v += park_points * s.increment *
         (distance(path.theirs[0], park) - distance(path.theirs[samples], park));
  }
  return v;
}

// The partner's memory of each magnet: the plan it holds and for how
// long, the action it holds now and for how long, and the changes it has
// left.
struct Memory {
  Plan plan{0, 0, 0, 0, 0};
  int age = 0;
  bool planned = false;
  bool dodge = false;  // the plan changes at once, to dodge
  int action = 0;
  int held = least_hold;
  double changes = most_changes;
  // The other magnet as last seen, and the ticks since its player last
  // steered it: until it has been seen alone for a while, someone steers it.
  Body other{};
  bool other_seen = false;
  int other_unsteered = 0;
};
Memory memory[player_count];

Body body_of(const Player &player) { return {player.x, player.y, player.vx, player.vy}; }

// Whether the other magnet's player steered it in the tick since it was
// last seen: a magnet moves by the speed it had plus its thrust, whatever
// the pace, so the thrust is the move less the speed. Bounces, new days
// and anything else that the thrust does not tell leave it unknown.
void watch_other(Memory &m, const Body &now, double k) {
  const Body was = m.other;
  m.other = now;
  const bool seen = m.other_seen;
  m.other_seen = true;
  if (!seen || was.x <= 0 || was.x >= field_width || was.y <= 0 || was.y >= field_height) return;
  const double thrust = (now.x - was.x - was.vx) / (thrust_x * k);
  const double nearest = std::round(thrust);
  if (std::abs(thrust - nearest) > 0.1 || std::abs(nearest) > 1) return;
  m.other_unsteered = nearest != 0 ? 0 : std::min(m.other_unsteered + 1, alone_after);
}

// Ticks until `count` changes are at hand, from `left` now.
int ticks_until_changes(double left, int count) {
  if (left >= count) return 0;
  return static_cast<int>(std::ceil((count - left) * change_ticks));
}

// The plan from the held action to first and then second that the hands
// can keep: each change when the action before it has been held long
// enough and the changes are at hand. The second change waits for the
// first's hold and changes as well.
Plan calm_plan(const Memory &m, int first, int hold, int second) {
  Plan plan{m.action, 0, first, hold, second};
  double left = m.changes;
  if (first != m.action) {
    const int cost = key_changes(m.action, first);
    plan.change = std::max(least_hold - m.held, ticks_until_changes(left, cost));
    plan.change = std::max(plan.change, 0);
    left = std::min(left + plan.change / double(change_ticks), most_changes) - cost;
  }
  if (second != first) {
    const int cost = key_changes(first, second);
    plan.hold = std::max({plan.hold, least_hold, ticks_until_changes(left, cost)});
  }
  return plan;
}

// The first tick at which an evil ball touches the path, within `within`
// ticks; -1 when none does.
int evil_touch(const Path &path, const Sight &s, int within) {
  for (int i = 0; i < ball_count; ++i) {
    double closest;
    Point way[samples + 1];
    const int touch = touch_along(path, path.mine, b[i], s, way, &closest);
    const int t = touch * sample_ticks;
    if (touch <= samples && t <= within && evil_at(s, t)) return t;
  }
  return -1;
}

// Chooses the next plan for magnet, setting m.dodge when it changes at once
// to dodge.
Plan choose(int magnet, Memory &m) {
  Sight s;
  s.magnet = magnet;
  s.mine = body_of(p[magnet]);
  s.theirs = body_of(p[1 - magnet]);
  s.k = day * 0.01 + 0.05;
  s.increment = 50 / std::max(ball_count, 1) + 1;
  s.catch_reach = (ball[0] ? std::max(ball[0]->w, ball[0]->h) : 0) + catch_slack;
  s.evil = evil_balls;
  s.flip_at = expected_flip();
  s.theirs_alone = m.other_unsteered >= alone_after;

  // Where the other magnet goes on its own, and which balls it takes first.
  const Path idle = follow({0, 0, 0, 0, 0}, s.mine, s.theirs, s.k);
  static int their_touch[max_balls];
  for (int i = 0; i < ball_count; ++i) {
    double closest;
    Point way[samples + 1];
    their_touch[i] = touch_along(idle, idle.theirs, b[i], s, way, &closest);
  }

  // The plan held so far, from where it has got to, is weighed first and
  // kept unless another is better: a fresh plan that starts the same way
  // later would put off its end for ever.
  Plan best{0, 0, 0, 0, 0};
  double best_value = -std::numeric_limits<double>::max();
  int best_touch = -1;
  const auto weigh = [&](const Plan &plan, double bonus) {
    const Path path = follow(plan, s.mine, s.theirs, s.k);
    const double v = value(path, s, their_touch) + bonus;
    if (v > best_value) best_value = v, best = plan, best_touch = evil_touch(path, s, dodge_ticks);
  };
  if (m.planned) {
    // From where it has got to: the changes still ahead of it.
    const int at = m.age;
    const int first_left = std::max(m.plan.change - at, 0);
    const int hold_left = std::max(m.plan.change + m.plan.hold - at, 0) - first_left;
    Plan kept = m.plan;
    kept.now = m.action;
    kept.change = first_left;
    kept.hold = hold_left;
    if (first_left == 0 && m.action != m.plan.first) kept.first = m.action;  // it could not change
    weigh(kept, keep_plan_points * s.increment);
  }
  for (const int hold : holds)
    for (const int first : actions)
      for (const int second : actions)
        if (first != second || hold == holds[0]) weigh(calm_plan(m, first, hold, second), 0);

  // An evil ball about to hit, whatever the calm hands do: whatever change
  // dodges it best, at once.
  m.dodge = false;
  if (best_touch >= 0 && m.changes > change_debt) {
    const Plan calm = best;
    const double calm_value = best_value;
    for (const int first : actions)
      if (first != m.action)
        for (const int second : actions) weigh({m.action, 0, first, holds[1], second}, 0);
    m.dodge = best_value > calm_value && best.change == 0 && best.first != m.action;
    if (!m.dodge) best = calm;
  }
  return best;
}

}  // namespace

ControlSet partner_steering(int magnet) {
  Memory &m = memory[magnet];
  m.changes = std::min(m.changes + 1.0 / change_ticks, most_changes);
  watch_other(m, body_of(p[1 - magnet]), day * 0.01 + 0.05);
  if (!m.planned || m.age >= partner_replan_ticks) {
    m.plan = choose(magnet, m);
    m.age = 0;
    m.planned = true;
  }
  const int wanted = m.plan.at(m.age);
  if (wanted != m.action) {
    const int cost = key_changes(m.action, wanted);
    const bool dodging = m.dodge && m.age == 0;
    if (dodging || (m.held >= least_hold && m.changes >= cost)) {
      m.changes -= cost;
      m.action = wanted;
      m.held = 0;
    }
  }
  ++m.held;
  ++m.age;
  if (m.action < 0) return control_bit(up_left_control(magnet));
  if (m.action > 0) return control_bit(down_right_control(magnet));
  return 0;
}

void reset_partners() {
  for (Memory &m : memory) m = Memory{};
}

#include "whole_games.h"

#include "feed/happenings_out.h"
#include "game/main_loop.h"
#include "pacing/pacing.h"
#include "partner/partner.h"
#include "pictures/canvas.h"
#include "pictures/pictures.h"
#include "random_hands.h"
#include "rules/days.h"
#include "rules/random.h"
#include "rules/step.h"
#include "sound/samples.h"

#include <unistd.h>
#include <algorithm>
#include <cmath>

namespace {

constexpr int three_minutes = 3 * 60 * ticks_per_second;
constexpr int points_per_day = 100;
// The greedy rule pushes only when the target lies further along the
// diagonal than this, in pixels.
constexpr double greedy_dead_zone = 4;
// The diagonal a magnet is pushed along: 0.3 across for 0.2 down.
constexpr double diagonal_x = 0.3, diagonal_y = 0.2;

void no_sound(SAMPLE *, int, int, int, int) {}

ControlSet no_hands() { return 0; }

// What the tick made happen, applied (unheard), and a day card it began
// passed at once: its three beats go by without a tick or a control.
void pass_card() {
  apply_happenings();
  if (!day_card_showing()) return;
  seconds += card_beats;
  card_step(0);
  apply_happenings();
}

ControlSet two_partners() { return partner_steering(0) | partner_steering(1); }

ControlSet partner_beside_nobody() { return partner_steering(1); }

// A ball within evil_near pixels of the magnet while the balls are evil or
// the brain's flashes say they soon will be.
bool evil_ball_near(const Player &magnet) {
  constexpr int flashes_from = 10;
  if (!evil_balls && seconds < flashes_from) return false;
  for (int i = 0; i < ball_count; ++i)
    if (std::hypot(b[i].x - magnet.x, b[i].y - magnet.y) < evil_near) return true;
  return false;
}

// Whether a magnet is within a field's width and height of the field: a
// bounce off an edge takes it no further.
bool in_reach(const Player &magnet) {
  return std::isfinite(magnet.x) && std::isfinite(magnet.y) && magnet.x > -field_width &&
         magnet.x < 2 * field_width && magnet.y > -field_height && magnet.y < 2 * field_height;
}

ControlSet greedy_magnet(int magnet) {
  const Player &me = p[magnet];
  int nearest = -1;
  double nearest_sq = 0;
  for (int i = 0; i < ball_count; ++i) {
    const double dx = b[i].x - me.x, dy = b[i].y - me.y, sq = dx * dx + dy * dy;
    if (nearest < 0 || sq < nearest_sq) nearest = i, nearest_sq = sq;
  }
  if (nearest < 0) return 0;
  // How far the ball lies along the magnet's diagonal: towards it when
  // good, away when evil.
  double along = ((b[nearest].x - me.x) * diagonal_x + (b[nearest].y - me.y) * diagonal_y) /
                 std::hypot(diagonal_x, diagonal_y);
  if (evil_balls) along = -along;
  if (along > greedy_dead_zone) return control_bit(down_right_control(magnet));
  if (along < -greedy_dead_zone) return control_bit(up_left_control(magnet));
  return 0;
}

}  // namespace

ControlSet greedy_hands() { return greedy_magnet(0) | greedy_magnet(1); }

const char *hands_name(Hands hands) {
  switch (hands) {
    case Hands::idle:
      return "no input";
    case Hands::random:
      return "random hands";
    case Hands::greedy:
      return "two greedy";
    case Hands::two_partners:
      return "two partners";
    case Hands::partner_beside:
      return "partner + idle";
  }
  return "";
}

std::string load_game_pictures(const std::string &source_dir) {
  if (chdir(source_dir.c_str()) != 0) return source_dir + ": cannot go there";
  std::string error;
  if (!prepare_game(&error)) return error;
  return "";
}

GameFigures play_whole_game(Hands hands, unsigned seed, int cap_ticks) {
  static const ControlSource sources[] = {no_hands, random_hands, greedy_hands, two_partners,
                                          partner_beside_nobody};
  const ControlSource saved_source = control_source;
  const SamplePlayer saved_player = sample_player;
  const Ruleset saved_rules = loop_rules;
  control_source = sources[static_cast<int>(hands)];
  sample_player = no_sound;
  loop_rules = keyboard_rules_now();

  game_srand(seed);
  seed_hands(seed);
  reset_partners();
  seconds = 0;
  frame_count = 0;
  due_beats = 0;
  speed_count = 0;
  day = 0;
  quit = false;
  start_game(loop_rules);
  pass_card();

  GameFigures figures;
  // The magnets the partner steers, and how long each of their keys has
  // been held (0: up).
  const bool steered[player_count] = {
      hands == Hands::two_partners, hands == Hands::two_partners || hands == Hands::partner_beside};
  int held_for[player_count][2] = {};
  int last_pressed[player_count] = {-1, -1};  // the key last pressed, 0 or 1
  int countdown = game_over_ticks;
  for (int tick = 0; tick < cap_ticks && running; ++tick) {
    if (tick % ticks_per_second == 0) ++due_beats;
    // A tick as run_tick runs it, the card passed at once.
    apply_due_beats();
    gather_controls();
    for (int magnet = 0; magnet < player_count; ++magnet) {
      if (!steered[magnet]) continue;
      ++figures.steered_ticks;
      const Control keys[2] = {up_left_control(magnet), down_right_control(magnet)};
      for (int k = 0; k < 2; ++k) {
        int &held = held_for[magnet][k];
        const bool down = holds(controls, keys[k]);
        if (down != (held > 0)) ++figures.key_changes;
        if (down && held == 0) {
          figures.reversals += last_pressed[magnet] == 1 - k;
          last_pressed[magnet] = k;
        }
        if (!down && held > 0) {
          ++figures.holds;
          if (held <= short_hold_ticks) {
            ++figures.short_holds;
            figures.short_holds_not_dodging += !evil_ball_near(p[magnet]);
          }
        }
        held = down ? held + 1 : 0;
      }
    }
    const float idle_x = p[0].x, idle_y = p[0].y;
    const int day_before = day;
    ::tick(loop_rules, controls, countdown);
    pass_card();
    // A magnet can be flung out of the field for good (seed 50 beside the
    // idle player, on day 3: the idle magnet went some 10^13 pixels, with
    // the game stuck as it was); its path is counted up to then.
    if (figures.lost_tick < 0 && !(in_reach(p[0]) && in_reach(p[1]))) figures.lost_tick = tick;
    // A new day puts the magnets back at their start: no tether's doing.
    if (hands == Hands::partner_beside && day == day_before && figures.lost_tick < 0)
      figures.idle_path += std::hypot(p[0].x - idle_x, p[0].y - idle_y);
    if (running) draw_frame();
    figures.highest_day = std::max(figures.highest_day, day);
    figures.ticks = tick + 1;
    if (tick + 1 == three_minutes || (!running && tick < three_minutes))
      figures.points_at_3_minutes = (figures.highest_day - 1) * points_per_day + score;
  }
  figures.capped = running;
  running = false;
  controls = 0;
  due_beats = 0;
  control_source = saved_source;
  sample_player = saved_player;
  loop_rules = saved_rules;
  return figures;
}

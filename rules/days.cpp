#include "rules/days.h"

#include "rules/balls.h"
#include "rules/happenings.h"
#include "rules/players.h"
#include "rules/random.h"
#include "rules/state.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

int card_ticks_left = 0;

namespace {

// From this day on the count stops growing; the table holds fewer still.
constexpr int last_growing_day = 60;
constexpr int late_ball_count = 310;

// From this absolute score on the balls are bananas.
constexpr int banana_score = 60;
constexpr int day_won_above = 99;
constexpr int game_lost_at = -100;

// The card by beats under way: where the beat stood when it began, and
// whether a tick's events wait for its end.
bool card_showing = false;
int card_start = 0;
bool events_wait = false;

// What change_day does after the card.
void set_up_day() {
  score = 0;
  evil_balls = false;
  time_is_kameli = static_cast<float>(day * 0.01 + 0.05);
  // Days 59 and on would ask for more balls than the table has.
  ball_count = std::min(day <= last_growing_day ? day * 5 + 10 : late_ball_count, max_balls);
  for (int i = 0; i < max_balls; ++i) init_ball(i, false);
  init_players();
}

// What update_events does after a day won: a game lost, the pace factor.
void events_after_day() {
  if (score <= game_lost_at) {
    running = false;
    happenings.sounds.push_back(draw_sound(Effect::game_over));
  }

  // The pace factor swings with the frames drawn so far this second.
  constexpr double pace_rate = 0.015f;
  const int r = game_rand() % 2;
  time_is_money = static_cast<float>(
      (r + 1) * ((std::sin(frame_count * pace_rate * day) * day + 1) * 0.08) * 0.1 + 0.05);
}

void end_card() {
  card_showing = false;
  set_up_day();
  if (events_wait) {
    events_wait = false;
    events_after_day();
  }
}

}  // namespace

void change_day(const Ruleset &rules) {
  ++day;
  happenings.sounds.push_back(draw_sound(Effect::next_day));
  if (rules.card_ticks > 0) {
    card_ticks_left = rules.card_ticks;
    set_up_day();
  } else {
    card_showing = true;
    card_start = seconds;
  }
}

bool day_card_showing() { return card_showing; }

bool card_step(ControlSet held) {
  // The card reads no other control: quit still quits at once.
  if (holds(held, control_quit)) {
    quit = true;
    end_card();
    return false;
  }
  if (seconds - card_start >= card_beats) end_card();
  return true;
}

void leave_day_card() {
  card_showing = false;
  events_wait = false;
  card_ticks_left = 0;
}

void update_events(const Ruleset &rules) {
  const int d = game_rand() % 10 + 15;
  if (static_cast<double>(seconds % d) * time_is_money == 0) {
    evil_balls = !evil_balls;
    seconds = 1;
    happenings.sounds.push_back(draw_sound(Effect::poles_flip));
    happenings.marks.push_back({MarkKind::brain});
  }

  bnanas = std::abs(score) >= banana_score;
  if (score > day_won_above) {
    change_day(rules);
    if (card_showing) {
      events_wait = true;
      return;
    }
  }
  events_after_day();
}

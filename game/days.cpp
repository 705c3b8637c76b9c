#include "game/days.h"

#include "controls/controls.h"
#include "display/show.h"
#include "field/balls.h"
#include "field/players.h"
#include "game/pacing.h"
#include "game/random.h"
#include "game/state.h"
#include "game/stop_requests.h"
#include "presentation/effects.h"
#include "presentation/frame.h"
#include "replay/recorder.h"
#include "sound/samples.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

namespace {

// The card stays until the beat has moved this far past its start.
constexpr int card_beats = 3;

// Day card layout, in pixels.
constexpr int label_x = 100, label_y = 100;
constexpr int digits_x = 250, digits_y = 200, digit_spacing = 25;
constexpr int shown_digits = 3;

// From this day on the count stops growing; the table holds fewer still.
constexpr int last_growing_day = 60;
constexpr int late_ball_count = 310;

// From this absolute score on the balls are bananas.
constexpr int banana_score = 60;
constexpr int day_won_above = 99;
constexpr int game_lost_at = -100;

}  // namespace

DayCard day_card = show_day_card;

void show_day_card() {
  const int start = seconds;
  while (seconds - start < card_beats) {
    wait_for_screen_beat();
    apply_due_beats();
    gather_controls();
    // A stop from outside (a signal, the close button, a lost display) ends
    // the card as quit does, and is recorded so: a playback ends the card
    // at the same step.
    if (stop_requested()) controls |= control_bit(control_quit);
    record_card_step();
    // The card reads no other control: quit still quits at once.
    if (holds(controls, control_quit)) {
      quit = true;
      return;
    }
    slide_screen_blue();
    draw_day();
    show_buffer();
  }
}

void change_day() {
  ++day;
  play_effect(Effect::next_day);
  day_card();

  score = 0;
  evil_balls = false;
  time_is_kameli = static_cast<float>(day * 0.01 + 0.05);
  // Days 59 and on would ask for more balls than the table has.
  ball_count = std::min(day <= last_growing_day ? day * 5 + 10 : late_ball_count, max_balls);
  for (int i = 0; i < max_balls; ++i) init_ball(i, false);
  init_players();
}

void draw_day() {
  // The magnitude's digits, no sign; widened first, as |INT_MIN| is no int.
  const std::string digits = std::to_string(std::llabs(static_cast<long long>(day)));
  draw_sprite(buffer, day_bmp, label_x, label_y);
  const int shown = std::min(static_cast<int>(digits.size()), shown_digits);
  for (int i = 0; i < shown; ++i)
    draw_sprite(buffer, number[digits[i] - '0'], digits_x + digit_spacing * i, digits_y);
}

void update_events() {
  const int d = game_rand() % 10 + 15;
  if (static_cast<double>(seconds % d) * time_is_money == 0) {
    evil_balls = !evil_balls;
    seconds = 1;
    play_effect(Effect::poles_flip);
    draw_brain();
  }

  bnanas = std::abs(score) >= banana_score;
  if (score > day_won_above) change_day();
  if (score <= game_lost_at) {
    running = false;
    play_effect(Effect::game_over);
  }

  // The pace factor swings with the frames drawn so far this second.
  constexpr double pace_rate = 0.015f;
  const int r = game_rand() % 2;
  time_is_money = static_cast<float>(
      (r + 1) * ((std::sin(frame_count * pace_rate * day) * day + 1) * 0.08) * 0.1 + 0.05);
}

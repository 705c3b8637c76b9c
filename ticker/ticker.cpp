/*
 * Feeds the rules one step at a time: a tick, a beat, a day-card step or a frame. Each feeder
 * hands its input to the recorder before the rules act on it, then draws and plays what happened.
 * The shared state is loop_rules, the global controls and the recorder.
 */
#include "ticker/ticker.h"

#include "controls/controls.h"
#include "feed/happenings_out.h"
#include "field/banana.h"
#include "pacing/pacing.h"
#include "partner/partner_choice.h"
#include "pause/pause.h"
#include "pictures/canvas.h"
#include "pictures/pictures.h"
#include "presentation/frame.h"
#include "recorder/recorder.h"
#include "rules/balls.h"
#include "rules/players.h"
#include "rules/rules_state.h"
#include "rules/step.h"
#include "sound/samples.h"
#include "stop_requests/stop_requests.h"
#include "title/title_keys.h"

Ruleset loop_rules = keyboard_rules(0, 0);

// Valid only after prepare_game has loaded the pictures, because the catch box is read from the
// first ball picture.
Ruleset keyboard_rules_now() { return keyboard_rules(ball[0]->w, ball[0]->h); }

Ruleset network_rules_now() { return network_rules(ball[0]->w, ball[0]->h); }

bool prepare_game(std::string *error) {
  buffer = create_bitmap(field_width, field_height);
  clear_bitmap(buffer);
  // Drops any pictures that loaded before the failure.
  if (!load_pictures(error)) {
    destroy_pictures();
    return false;
  }
  // Runs after loading, so the relabelling draws on the loaded title.
  name_keys_on_title(title);

  generate_samples();
  prepare_bananas();
  white = makecol(255, 255, 255);

  init_players();
  for (int i = 0; i < max_balls; ++i) init_ball(i, false);
  return true;
}

void feed_beat() {
  beat();
  record_beat();
}

void apply_due_beats() {
  // The clock runs first, so take_due_beats counts beats up to now.
  run_game_clock(paused);
  for (int n = take_due_beats(); n > 0; --n) feed_beat();
}

bool feed_tick(ControlSet fed, int &countdown) {
  record_tick(fed);
  const bool goes_on = tick(loop_rules, fed, countdown);
  apply_happenings();
  return goes_on;
}

void feed_card_step(ControlSet fed) {
  record_card_step(fed);
  // The card picture is redrawn only when card_step reports it moved.
  if (card_step(fed)) draw_card_frame();
  apply_happenings();
}

void feed_frame() {
  record_frame();
  draw_game_frame(loop_rules);
  record_checkpoint();
}

void show_day_card() {
  while (day_card_showing()) {
    wait_for_screen_beat();
    apply_due_beats();
    gather_controls_with_partner();
    // A stop from outside (a signal, the close button, a lost display) ends
    // the card as quit does, and is recorded so: a playback ends the card
    // at the same step.
    if (stop_requested()) controls |= control_bit(control_quit);
    feed_card_step(controls);
  }
}

void take_tick_input() {
  apply_due_beats();
  gather_controls_with_partner();
}

bool run_gathered_tick(int &countdown) {
  const bool goes_on = feed_tick(controls, countdown);
  // Returns at once unless this tick began a card.
  show_day_card();
  record_checkpoint();
  return goes_on;
}

bool run_tick(int &countdown) {
  take_tick_input();
  return run_gathered_tick(countdown);
}

void draw_frame() {
  apply_due_beats();
  feed_frame();
}

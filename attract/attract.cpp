#include "attract/attract.h"

#include "controls/pads.h"
#include "display/show.h"
#include "feed/happenings_out.h"
#include "key_latch/key_latch.h"
#include "lettering/caption.h"
#include "pacing/pacing.h"
#include "partner/partner.h"
#include "pictures/canvas.h"
#include "presentation/frame.h"
#include "rules/rules_state.h"
#include "rules/step.h"
#include "settings/key_names.h"
#include "settings/settings.h"
#include "stop_requests/stop_requests.h"
#include "ticker/ticker.h"

#include <allegro.h>

TouchSource touch_source = anything_touched;

namespace {

// Title iterations, one per 60 Hz beat the title is drawn in.
constexpr unsigned idle_iterations = attract_idle_seconds * 60u;
unsigned iterations_alone = 0;
bool press_held = false;
bool interrupted = false;

// Everything a demo changes that a game started after it would see: the
// rules' whole state, and beside it quit, the controls and the picture.
struct Snapshot {
  RulesSnapshot rules;
  bool quit;
  ControlSet controls, pressed_controls;
  BITMAP *picture;  // a copy of buffer
};

Snapshot take_snapshot() {
  Snapshot s;
  save_rules_state(&s.rules);
  s.quit = quit;
  s.controls = controls, s.pressed_controls = pressed_controls;
  s.picture = create_bitmap(buffer->w, buffer->h);
  if (s.picture) blit(buffer, s.picture, 0, 0, 0, 0, buffer->w, buffer->h);
  return s;
}

void restore(const Snapshot &s) {
  restore_rules_state(s.rules);
  quit = s.quit || quit;
  controls = s.controls, pressed_controls = s.pressed_controls;
  if (s.picture) {
    blit(s.picture, buffer, 0, 0, 0, 0, buffer->w, buffer->h);
    destroy_bitmap(s.picture);
  }
}

// Ends the demo at a touch: true when it is over.
bool touched_now() {
  if (!interrupted && touch_source()) interrupted = press_held = true;
  return interrupted;
}

void invitation(BITMAP *copy) {
  const int start = settings.keys[control_start];
  draw_caption(copy, "Press " + (start ? key_display_name(start) : "ENTER") + " to play",
               caption_centre_y);
}

// The demo's day card: the game's, silent and without controls; a touch
// ends it (the demo's state is put back then, card and all).
void demo_card() {
  while (day_card_showing() && !touched_now() && !stop_requested()) {
    wait_for_screen_beat();
    apply_due_beats();
    if (touched_now()) return;
    card_step(0);
    draw_card_frame();
    apply_marks_only();
  }
}

// One tick of the demo's play, the partners holding both magnets' keys;
// the day card it may begin shown.
void demo_tick(const Ruleset &rules) {
  apply_due_beats();
  controls = partner_steering(0) | partner_steering(1);
  pressed_controls = 0;
  int countdown = game_over_ticks;
  tick(rules, controls, countdown);
  apply_marks_only();
  demo_card();
}

}  // namespace

bool anything_touched() {
  // A tap between two looks counts too: Shift, Ctrl or Alt alone is mostly
  // tapped, and key[] has forgotten it by the next frame.
  static std::uint32_t presses_seen = 0;
  const std::uint32_t presses = key_presses_so_far();
  const bool tapped = presses != presses_seen;
  presses_seen = presses;
  if (tapped) return true;
  for (int k = 1; k < KEY_MAX; ++k)
    if (key[k]) return true;
  return read_pads() != 0;
}

void restart_idle_clock() { iterations_alone = 0; }

bool title_left_alone() {
  if (touch_source()) {
    restart_idle_clock();
    return false;
  }
  // Counted in the title's own iterations, not the timer's beats: a game
  // starved of the processor (a busy machine) waits the longer.
  return ++iterations_alone >= idle_iterations;
}

bool demo_press_held() {
  if (press_held && !touch_source()) press_held = false;
  return press_held;
}

void run_demo() {
  const Snapshot saved = take_snapshot();
  const BufferOverlay overlay = buffer_overlay;
  const Ruleset rules = keyboard_rules_now();
  buffer_overlay = invitation;
  interrupted = false;

  reset_partners();
  day = 0;
  speed_count = 0;
  start_game(rules);
  apply_marks_only();
  demo_card();
  for (int ticks = 0; ticks < demo_ticks && running && !touched_now() && !stop_requested();) {
    wait_for_tick();
    while (speed_count > 0 && running && !touched_now()) {
      demo_tick(rules);
      --speed_count;
      ++ticks;
    }
    if (running && !interrupted) draw_game_frame(rules);
  }

  speed_count = 0;
  buffer_overlay = overlay;
  leave_day_card();
  drop_happenings();
  restore(saved);
  restart_idle_clock();
}

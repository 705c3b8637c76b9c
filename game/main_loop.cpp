#include "game/main_loop.h"

#include "attract/attract.h"
#include "controls/controls.h"
#include "controls/hotkeys.h"
#include "controls/pads.h"
#include "display/screen_mode.h"
#include "display/show.h"
#include "display/x_connection.h"
#include "display/x_window.h"
#include "effects/effects.h"
#include "feed/happenings_out.h"
#include "key_latch/key_latch.h"
#include "options/options_screen.h"
#include "pacing/pacing.h"
#include "partner/partner_choice.h"
#include "pause/pause.h"
#include "pictures/canvas.h"
#include "pictures/pictures.h"
#include "recorder/recorder.h"
#include "result_screen/game_result.h"
#include "rules/players.h"
#include "rules/random.h"
#include "rules/step.h"
#include "sound/quiet_alsa.h"
#include "sound/samples.h"
#include "stop_requests/stop_requests.h"
#include "title/title_keys.h"

#include <cstdio>
#include <ctime>
#include <string>

namespace {

// One line on stderr, with Allegro's own reason when it gives one.
void report_failure(const char *what) {
  std::fprintf(stderr, "polarity: %s%s%s\n", what, allegro_error[0] ? ": " : "", allegro_error);
}

}  // namespace

int initialize() {
  game_srand(static_cast<unsigned>(std::time(nullptr)));

  // Without a system driver (no X display) nothing below can work, and
  // install_keyboard would crash.
  if (allegro_init() != 0) {
    report_failure("cannot start: no X display could be opened");
    return 1;
  }
  // A lost X server ends the game from the main thread, the replay
  // finished first.
  watch_x_connection(finish_recordings);
  install_keyboard();
  install_key_latch();
  ask_keyboard_as_focus_comes_back(keyboard_holds);
  start_pads();
  quiet_alsa();
  install_sound(DIGI_AUTODETECT, MIDI_AUTODETECT, nullptr);
  apply_sound_setting();
  set_volume_per_voice(volume_per_voice);

  set_color_depth(32);
  set_color_conversion(COLORCONV_TOTAL);
  set_palette(desktop_palette);

  // Allegro forgets these callbacks with each screen it sets.
  add_mode_set_hook(catch_stop_requests);
  add_mode_set_hook(watch_focus);
  add_mode_set_hook(watch_focus_for_key_latch);
  if (!open_display()) {
    report_failure("cannot open a window");
    return 1;
  }

  install_timer();
  install_int_ex(increment_speed_counter, BPS_TO_TIMER(ticks_per_second));

  std::string error;
  if (!prepare_game(&error)) {
    set_gfx_mode(GFX_TEXT, 0, 0, 0, 0);
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  set_window_icon(magnet[0]);
  return 0;
}

namespace {

// The options over the title: the idle clock starts again after them, and
// what was held there starts nothing.
void open_options_from_title() {
  run_options_screen();
  restart_idle_clock();
  gather_controls_with_partner();
  drop_title_choice();
}

}  // namespace

void title_phase() {
  restart_idle_clock();
  buffer_overlay = draw_title_lines;
  while (!stop_requested() && !running) {
    wait_for_screen_beat();
    apply_due_beats();
    if (take_options_key()) open_options_from_title();
    // The key that ended a demo neither starts a game nor quits.
    if (!demo_press_held()) {
      gather_controls_with_partner();
      if (holds(controls, control_quit)) quit = true;
      if (holds(controls, control_start) || take_title_choice()) running = true;
    }
    slide_screen_blue();
    draw_sprite(buffer, title, field_width / 2 - title->w / 2, field_height / 2 - title->h / 2);
    show_buffer();
    if (!running && !quit && title_left_alone()) {
      if (!show_best_days_while_alone()) run_demo();
      // What was pressed in the demo, the press that ended it above all, is
      // read here and dropped: it neither starts a game nor quits, even
      // when let go before the title looks again.
      gather_controls_with_partner();
      drop_title_choice();
      take_options_key();
    }
  }
  buffer_overlay = nullptr;
}

bool run_pending_ticks(int &countdown) {
  while (speed_count > 0) {
    take_tick_input();
    // A pause runs no tick and drops the pending ones.
    if (take_pause()) break;
    const bool goes_on = run_gathered_tick(countdown);
    note_result_tick();
    // The tick that ends the countdown is not taken off speed_count.
    if (!goes_on) return false;
    --speed_count;
  }
  return true;
}

bool play_pass(int &countdown) {
  wait_for_tick();
  if (speed_count <= 0) return true;  // woken by a stop request: no frame
  if (!run_pending_ticks(countdown)) return false;
  // The options over the pause: the same game stands still under them.
  if (paused && take_options_key()) run_options_screen();
  if (paused)
    show_pause();
  else
    draw_frame();
  return true;
}

void run_game() {
  while (!quit) {
    title_phase();
    int countdown = game_over_ticks;
    if (quit) break;
    // A game starts fresh: the ticks that piled up while the title was
    // shown are not played out. Those of the day card are.
    speed_count = 0;
    clear_pause();
    clear_nearness();
    start_partner();
    loop_rules = keyboard_rules_now();
    record_game_start();
    start_result();
    start_game(loop_rules);
    apply_happenings();
    show_day_card();
    while (!stop_requested()) {
      if (!play_pass(countdown)) break;
    }
    record_game_end();
    if (!quit) show_game_result();
  }
}

void shutdown() { destroy_pictures(); }

#include "game_fixture.h"

#include "controls/controls.h"
#include "controls/pads.h"
#include "feed/happenings_out.h"
#include "field/banana.h"
#include "game/main_loop.h"
#include "notice/notice.h"
#include "pacing/pacing.h"
#include "pause/pause.h"
#include "pictures/canvas.h"
#include "pictures/pictures.h"
#include "presentation/frame.h"
#include "rules/ball_motion.h"
#include "rules/balls.h"
#include "rules/happenings.h"
#include "rules/random.h"
#include "rules/step.h"
#include "settings/settings.h"
#include "settings/settings_file.h"
#include "stop_requests/stop_requests.h"

#include <map>

namespace {

std::map<BITMAP *, std::uint32_t> picture_colours;

// Gives a one-pixel magenta border, Allegro's mask colour, around a solid fill. For a 20 x 20 ball
// the fill covers 1..18 on each axis.
BITMAP *make_picture(int w, int h, int r, int g, int bl) {
  BITMAP *bmp = create_bitmap(w, h);
  clear_to_color(bmp, makecol(255, 0, 255));
  rectfill(bmp, 1, 1, w - 2, h - 2, makecol(r, g, bl));
  picture_colours[bmp] = makecol(r, g, bl);
  return bmp;
}

}  // namespace

void reset_game_state() {
  speed_count = 0;
  screen_beats = 0;
  due_beats = 0;
  stop_request = false;
  frame_count = 0;
  seconds = 0;
  // makecol depends on the colour depth, so start_headless_allegro must already have run.
  white = makecol(255, 255, 255);
  quit = running = evil_balls = false;
  bnanas = true;
  day = ball_count = score = 0;
  time_is_money = 0.05f;
  time_is_kameli = 0.05f;
  for (Ball &ball_entry : b) ball_entry = Ball{};
  for (Player &player : p) player = Player{};
  for (int k = 0; k < KEY_MAX; ++k) key[k] = 0;
  controls = pressed_controls = 0;
  // The input hooks are put back to the real readers, in case a test replaced them.
  control_source = read_controls;
  pad_source = read_allegro_pads;
  clear_pause();
  clear_notice();  // a notice of the last test would cover the picture
  restart_game_clock();
  // The real commit is restored in case a test replaced it.
  settings_commit = sync_and_rename;
  settings = Settings{};
}

void create_test_pictures() {
  picture_colours.clear();
  buffer = create_bitmap(640, 480);
  clear_bitmap(buffer);
  bg = make_picture(test_brain_w, test_brain_h, 200, 150, 160);
  title = make_picture(480, 300, 250, 250, 250);
  magnet[0] = make_picture(test_magnet_size, test_magnet_size, 220, 40, 40);
  magnet[1] = make_picture(test_magnet_size, test_magnet_size, 40, 220, 40);
  ball[0] = make_picture(test_ball_size, test_ball_size, 240, 10, 10);
  ball[1] = make_picture(test_ball_size, test_ball_size, 10, 240, 240);
  bnana = make_picture(test_bnana_size, test_bnana_size, 250, 230, 20);
  day_bmp = make_picture(140, 60, 230, 230, 230);
  // Each digit gets its own grey (100 + d), so a test can tell which digit was drawn.
  for (int d = 0; d < digit_count; ++d) number[d] = make_picture(24, 40, 100 + d, 100 + d, 100 + d);
  // A new picture may reuse the address of the last test's.
  prepare_bananas();
}

// map::at throws for any bitmap not made by make_picture since the last create_test_pictures.
std::uint32_t test_picture_colour(BITMAP *picture) { return picture_colours.at(picture); }

std::vector<PlayedSample> played_samples;

namespace {
// Never played for real: only their addresses are compared.
SAMPLE stand_in_samples[3];

// Records the call instead of playing it, in the order calls arrive.
void record_sample(SAMPLE *sample, int volume, int pan, int frequency, int loop) {
  played_samples.push_back({sample, volume, pan, frequency, loop});
}
}  // namespace

void record_sounds() {
  played_samples.clear();
  sample_player = record_sample;
  buzz1 = &stand_in_samples[0];
  buzz2 = &stand_in_samples[1];
  pole_change = &stand_in_samples[2];
}

namespace {
bool cards_at_once = false;

// A card that has begun either ends here, by advancing seconds by card_beats and taking one card
// step, or is shown through the game's own card loop.
void card_shown() {
  apply_happenings();
  if (!day_card_showing()) return;
  if (cards_at_once) {
    seconds += card_beats;
    card_step(0);
    apply_happenings();
  } else {
    show_day_card();
  }
}
}  // namespace

void show_cards_at_once() { cards_at_once = true; }

void show_cards_by_beats() { cards_at_once = false; }

Ruleset test_rules() { return keyboard_rules(ball[0]->w, ball[0]->h); }

void change_day_shown() {
  change_day(test_rules());
  card_shown();
}

void update_events_shown() {
  update_events(test_rules());
  card_shown();
}

void update_balls_shown() {
  update_balls(test_rules());
  apply_happenings();
}

void init_ball_shown(int i, bool trail) {
  init_ball(i, trail);
  apply_happenings();
}

void draw_play_frame() {
  static FrameDraws draws;
  frame_step(test_rules(), &draws);
  draw_screen(draws);
}

// The hooks and sample pointers are saved before they are replaced, so TearDown can put them back.
// Allegro starts before reset_game_state, because the reset calls makecol.
void GameTest::SetUp() {
  saved_player_ = sample_player;
  cards_at_once = false;
  leave_day_card();
  happenings.clear();
  saved_sleep_ = sleep_until_beat;
  // Instead of sleeping, each call counts a screen beat. With cards at once it also makes a beat
  // due, so the game's card loops advance.
  sleep_until_beat = [](unsigned) {
    ++screen_beats;
    if (cards_at_once) ++due_beats;
  };
  saved_samples_[0] = buzz1, saved_samples_[1] = buzz2, saved_samples_[2] = pole_change;
  start_headless_allegro();
  reset_game_state();
  create_test_pictures();
  // The rules a game started now would be played by.
  loop_rules = test_rules();
  clear_bitmap(screen);
  // A fixed seed makes the random sequence the same in every test.
  game_srand(1);
}

// Undoes SetUp's replacements, so the next test starts from the real hooks.
void GameTest::TearDown() {
  destroy_pictures();
  sample_player = saved_player_;
  leave_day_card();
  sleep_until_beat = saved_sleep_;
  buzz1 = saved_samples_[0], buzz2 = saved_samples_[1], pole_change = saved_samples_[2];
}

// The attract mode: the title left alone plays a demo, a touch ends it
// without starting a game, and a game after a demo goes exactly as one
// without it.
#include "attract/attract.h"
#include "controls/controls.h"
#include "display/show.h"
#include "game/main_loop.h"
#include "game_fixture.h"
#include "key_latch/key_latch.h"
#include "pacing/pacing.h"
#include "pictures/canvas.h"
#include "random_hands.h"
#include "rules/days.h"
#include "rules/random.h"
#include "rules/rules_state.h"

#include <cstdint>
#include <vector>

namespace {

// One 60 Hz beat per sleep: a tick due, a screen beat, and a 1 Hz beat
// every 60th.
void clock_beat(unsigned) {
  ++timer_beats;
  ++screen_beats;
  ++speed_count;
  if (timer_beats % ticks_per_second == 0) ++due_beats;
}

// Who touches what, by the count of looks at the keys.
struct Script {
  int looks = 0;
  int touch_from = 0, touch_until = 0;  // ENTER held in between
  int quit_at = 1 << 30;                // ESC from here on
  bool demo_seen = false;
};
Script script;

bool scripted_touch() {
  ++script.looks;
  if (running) script.demo_seen = true;
  const bool touch = script.looks >= script.touch_from && script.looks < script.touch_until;
  key[KEY_ENTER] = touch;
  if (script.looks >= script.quit_at) key[KEY_ESC] = 1;
  return touch || key[KEY_ESC];
}

// FNV-1a of a 32-bit picture's pixels: any changed pixel changes it.
std::uint32_t picture_hash(BITMAP *bmp) {
  std::uint32_t hash = 2166136261u;
  for (int y = 0; y < bmp->h; ++y)
    for (int x = 0; x < bmp->w; ++x) hash = (hash ^ pixel(bmp, x, y)) * 16777619u;
  return hash;
}

class AttractTest : public GameTest {
 protected:
  void SetUp() override {
    GameTest::SetUp();
    record_sounds();
    show_cards_at_once();
    sleep_until_beat = clock_beat;
    touch_source = scripted_touch;
    script = Script{};
  }
  void TearDown() override {
    touch_source = anything_touched;
    GameTest::TearDown();
  }

  // The title as a game starts from it: a generator, a beat, a picture.
  void title_state(unsigned seed) {
    game_srand(seed);
    seconds = 137;
    frame_count = 11;
    draw_sprite(buffer, title, 80, 90);
    for (Ball &ball_entry : b) ball_entry.spin = 3.5f;
  }

  // A game from the title: the state's checksum after every tick, then
  // the picture's CRC.
  std::vector<std::uint32_t> play_game(unsigned seed) {
    std::vector<std::uint32_t> trace;
    seed_hands(seed);
    control_source = random_hands;
    running = true;
    speed_count = 0;
    change_day_shown();
    int countdown = game_over_ticks;
    for (int tick = 0; tick < 1500; ++tick) {
      if (tick % ticks_per_second == 0) ++due_beats;
      if (!run_tick(countdown)) break;
      draw_frame();
      trace.push_back(rules_state_checksum());
    }
    trace.push_back(picture_hash(buffer));
    control_source = read_controls;
    return trace;
  }
};

TEST_F(AttractTest, AGameAfterADemoGoesExactlyAsOneWithout) {
  // A touch in the day card, early in play, and after a long demo.
  for (const int touch_at : {40, 700, 4000}) {
    SCOPED_TRACE(touch_at);
    reset_game_state();
    title_state(2026);
    const std::vector<std::uint32_t> fresh = play_game(8);

    reset_game_state();
    title_state(2026);
    clear_bitmap(screen);
    const std::uint32_t picture_before = picture_hash(buffer);
    script = Script{};
    script.touch_from = touch_at;
    script.touch_until = touch_at + 1;
    run_demo();
    EXPECT_TRUE(script.demo_seen);
    EXPECT_GE(script.looks, touch_at) << "the demo ended before the touch";
    EXPECT_NE(picture_hash(screen), picture_before) << "the demo showed nothing";
    EXPECT_EQ(picture_hash(buffer), picture_before) << "the title's picture is not back";
    EXPECT_FALSE(running);
    key[KEY_ENTER] = 0;
    const std::vector<std::uint32_t> after_demo = play_game(8);
    ASSERT_EQ(after_demo.size(), fresh.size());
    for (size_t i = 0; i < fresh.size(); ++i)
      ASSERT_EQ(after_demo[i], fresh[i]) << "tick " << i << " goes otherwise after the demo";
  }
}

TEST_F(AttractTest, TheTitleLeftAlonePlaysTheDemoAndTheTouchThatEndsItStartsNothing) {
  // Twenty seconds of title are 1200 looks; the demo then looks once a
  // tick and frame. ENTER ends the demo and is held a while on the title.
  script.touch_from = 2600;
  script.touch_until = 2700;
  script.quit_at = 2900;
  title_phase();
  EXPECT_TRUE(script.demo_seen) << "no demo after twenty seconds alone";
  EXPECT_FALSE(running) << "the press that ended the demo started a game";
  EXPECT_TRUE(quit);
  EXPECT_EQ(buffer_overlay, nullptr);
}

TEST_F(AttractTest, ATouchBeforeTwentySecondsKeepsTheTitle) {
  // One beat short of twenty seconds is not alone enough; a touch then
  // starts the twenty seconds again.
  int looks = 0;
  touch_source = [] { return false; };
  restart_idle_clock();
  for (; looks < 1199; ++looks) {
    clock_beat(0);
    ASSERT_FALSE(title_left_alone()) << looks;
  }
  touch_source = [] { return true; };
  clock_beat(0);
  EXPECT_FALSE(title_left_alone()) << "a touch restarts the clock";
  touch_source = [] { return false; };
  for (looks = 0; looks < 1199; ++looks) {
    clock_beat(0);
    ASSERT_FALSE(title_left_alone()) << looks;
  }
  clock_beat(0);
  EXPECT_TRUE(title_left_alone());
}

// The sleeps the demo's first day card took, up to its end: one 60 Hz
// beat each, the game's clock making a 1 Hz beat of every 60th.
int card_sleeps = 0;
bool first_card_over = false;
void beat_counting_the_card(unsigned) {
  if (!day_card_showing()) first_card_over = true;
  if (!first_card_over) ++card_sleeps;
  ++timer_beats;
  ++screen_beats;
  ++speed_count;
}

// The demo's day card stands for the game's three beats, as a game's
// does, and play comes in the very beat that ends it.
TEST_F(AttractTest, TheDemosDayCardStandsForThreeBeats) {
  title_state(5);
  // The game's clock from nought.
  timer_beats = 0;
  screen_beats = 0;
  due_beats = 0;
  restart_game_clock();
  card_sleeps = 0;
  first_card_over = false;
  sleep_until_beat = beat_counting_the_card;
  script.touch_from = 1000;  // in play, well after the card
  script.touch_until = 1001;
  run_demo();
  key[KEY_ENTER] = 0;  // the touch that ended it
  EXPECT_TRUE(first_card_over) << "the demo never left its day card";
  EXPECT_EQ(card_sleeps, card_beats * ticks_per_second);
}

}  // namespace

// Shift, Ctrl or Alt alone, tapped between two looks, ends the demo as any
// other key does.
TEST(AttractTouch, ATapOfAnyKeyAloneBetweenTwoLooksIsATouch) {
  install_key_latch();
  anything_touched();  // what came before
  for (const int code :
       {KEY_LSHIFT, KEY_RSHIFT, KEY_LCONTROL, KEY_RCONTROL, KEY_ALT, KEY_ALTGR, KEY_LWIN, KEY_A}) {
    SCOPED_TRACE(code);
    EXPECT_FALSE(anything_touched()) << "nothing pressed yet";
    note_key_event(code);
    note_key_event(code | 0x80);
    EXPECT_EQ(key[code], 0) << "let go before the look";
    EXPECT_TRUE(anything_touched()) << "the tap was missed";
  }
  remove_key_latch();
}

// Headless Allegro for tests: memory bitmaps, a 640 x 480 "screen" and the
// game state reset to its start-of-process values before every test.
#pragma once

#include <gtest/gtest.h>

#include "headless.h"
#include "pacing/pacing.h"
#include "rules/days.h"
#include "rules/ruleset.h"
#include "sound/samples.h"

#include <allegro.h>

#include <cstdint>
#include <string>
#include <vector>

// Sizes of the stand-in pictures the fixture creates. The real pictures are
// art and may change size; tests that depend on a size use these.
constexpr int test_ball_size = 20;
constexpr int test_magnet_size = 40;
constexpr int test_bnana_size = 24;
constexpr int test_brain_w = 220, test_brain_h = 170;

// Puts every process-wide variable back to its value at process start.
void reset_game_state();

// Creates buffer (black) and stand-in pictures of known sizes, each a solid
// colour on the pink mask; destroyed again by destroy_pictures().
void create_test_pictures();

// The pixel word at (x, y) of a 32-bit memory bitmap.
inline std::uint32_t pixel(BITMAP *bmp, int x, int y) {
  return reinterpret_cast<std::uint32_t *>(bmp->line[y])[x];
}

// Fixture for tests of the game: headless Allegro, fresh state, stand-in
// pictures, the generator seeded with 1, and a sleep_until_beat that sleeps not at
// all but lets one 60 Hz beat of the title and the card pass (no tick).
class GameTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

 private:
  SamplePlayer saved_player_ = nullptr;
  SleepUntilBeat saved_sleep_ = nullptr;
  SAMPLE *saved_samples_[3] = {};
};

// One play_sample call as play_effect made it.
struct PlayedSample {
  SAMPLE *sample;
  int volume, pan, frequency, loop;
};

// Every sample played since record_sounds(), in order.
extern std::vector<PlayedSample> played_samples;

// Sends play_effect's samples to played_samples instead of the sound card,
// with stand-ins for the three samples. GameTest puts the real ones back.
void record_sounds();

// Makes the day cards of the helpers below end at once, as if three beats
// had passed, and those of the game's own loops pass in three 60 Hz beats,
// a 1 Hz beat each (with GameTest's sleep_until_beat); else a card waits on
// the 1 Hz beats the test gives. GameTest puts that back.
void show_cards_at_once();

// The day cards of the helpers below are shown by the game's own card loop
// again.
void show_cards_by_beats();

// The rules at one keyboard, with the stand-in pictures' catch box.
Ruleset test_rules();

// The rules' steps as the one-keyboard game runs them, on test_rules():
// what they make happen drawn and played at once, and a day card begun
// shown (at once after show_cards_at_once).
void change_day_shown();
void update_events_shown();
void update_balls_shown();
void init_ball_shown(int i, bool trail);

// One play frame as the one-keyboard game draws it, running or not: the
// frame step, then the picture.
void draw_play_frame();

// Colours of the stand-in pictures, as 32-bit pixel words.
std::uint32_t test_picture_colour(BITMAP *picture);

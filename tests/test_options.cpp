// The options screen's rows, the settings it adds (volume, reduced
// flashing, the fill scale) through the settings file, the words shown for
// the player's own keys, and the options screen's picture.
#include "controls/hotkeys.h"
#include "notice/notice.h"
#include "options/option_list.h"
#include "options/options_screen.h"
#include "partner/partner_choice.h"
#include "pictures/canvas.h"
#include "settings/settings_text.h"
#include "settings_fixture.h"

#include <gtest/gtest.h>

#include <allegro.h>

#include <string>

namespace {

// Each case starts from fresh default keys, so no case sees another's change. assign_key reports
// whether the keys changed and fills the message; a taken key swaps the two controls' keys, while
// keys held back for hotkeys (M, F2, F3, F12, O) or already on the control change nothing.
TEST(OptionKeys, ANewKeyIsTakenAndOneTakenFromAnotherControlIsSwappedNeverLost) {
  struct Case {
    Control control;
    int code;
    bool changes;
    int want_own, want_other_control, want_other;  // want_other_control < 0: none
    const char *said;
  };
  const Case cases[] = {
      {control_p1_up_left, KEY_Q, true, KEY_Q, -1, 0, "Player 1 up / left: Q"},
      {control_p1_up_left, KEY_RIGHT, true, KEY_RIGHT, control_p1_down_right, KEY_LEFT,
       "RIGHT was Player 1 down / right's key: swapped, Player 1 down / right now LEFT"},
      {control_start, KEY_ESC, true, KEY_ESC, control_quit, KEY_ENTER,
       "ESC was Quit's key: swapped, Quit now ENTER"},
      {control_pause, KEY_P, false, KEY_P, -1, 0, "Pause keeps P"},
      {control_p2_up_left, KEY_M, false, KEY_A, -1, 0,
       "M is kept for the sound; Player 2 up / left keeps A"},
      {control_quit, KEY_F12, false, KEY_ESC, -1, 0, "F12 is kept for screenshots; Quit keeps ESC"},
      {control_quit, KEY_O, false, KEY_ESC, -1, 0, "O is kept for the options; Quit keeps ESC"},
      {control_quit, KEY_F2, false, KEY_ESC, -1, 0, "F2 is kept for the partner; Quit keeps ESC"},
      {control_quit, KEY_F3, false, KEY_ESC, -1, 0,
       "F3 is kept for the network line; Quit keeps ESC"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.said);
    Settings s;
    std::string said;
    EXPECT_EQ(assign_key(&s, c.control, c.code, &said), c.changes);
    EXPECT_EQ(said, c.said);
    EXPECT_EQ(s.keys[c.control], c.want_own);
    // Only swap cases name a second control; want_other is ignored otherwise.
    if (c.want_other_control >= 0) {
      EXPECT_EQ(s.keys[c.want_other_control], c.want_other);
    }
    // No key is ever on two controls, and no key is lost.
    for (int a = 0; a < control_count; ++a)
      for (int b = a + 1; b < control_count; ++b)
        if (s.keys[a] != 0) {
          EXPECT_NE(s.keys[a], s.keys[b]) << a << " " << b;
        }
    // Counts default keys that no control holds any more, with the asked key counted as held.
    // Assigning Q to Player 1 up / left leaves its old LEFT on no control, so lost is 1. Assigning
    // RIGHT moves LEFT onto down / right, so lost is 0. A refused assignment also gives 0.
    int lost = 0;
    for (const int old : Settings{}.keys) {
      bool kept = old == c.code;
      for (const int now : s.keys) kept = kept || now == old;
      lost += !kept;
    }
    EXPECT_EQ(lost, c.changes && c.want_other_control < 0 ? 1 : 0);
  }
}

// The last argument is the largest whole scale. A refused step returns false and leaves the value
// as it was.
TEST(OptionSteps, VolumeScaleAndTheOnOffRows) {
  Settings s;
  // The volume by tens, stopping at its ends.
  EXPECT_FALSE(step_option(&s, row_volume, +1, 2));
  EXPECT_EQ(s.volume, 100);
  for (int i = 0; i < 10; ++i) EXPECT_TRUE(step_option(&s, row_volume, -1, 2));
  EXPECT_EQ(s.volume, 0);
  EXPECT_FALSE(step_option(&s, row_volume, -1, 2));
  EXPECT_EQ(row_value(s, row_volume), "0 %");
  // The scale: largest whole, 1 ... largest, fill, and round.
  const int right[] = {1, 2, 3, fill_scale, 0, 1};
  for (const int want : right) {
    EXPECT_TRUE(step_option(&s, row_scale, +1, 3));
    EXPECT_EQ(s.scale, want);
  }
  s.scale = 0;
  EXPECT_TRUE(step_option(&s, row_scale, -1, 3));
  EXPECT_EQ(s.scale, fill_scale);
  EXPECT_EQ(row_value(s, row_scale), "fill");
  // Each on/off row turns over, both ways.
  for (const int row : {row_sound, row_fullscreen, row_partner, row_reduced_flashing}) {
    // Stepping down and back up must give back the whole Settings unchanged, so each row touches
    // its own field only.
    const Settings was = s;
    EXPECT_TRUE(step_option(&s, row, -1, 3)) << row;
    EXPECT_NE(row_value(s, row), row_value(was, row)) << row;
    EXPECT_TRUE(step_option(&s, row, +1, 3)) << row;
    EXPECT_EQ(s, was) << row;
  }
  // The first control_count rows are the key rows. Those rows and Back are not stepped;
  // step_option returns false for each of them.
  for (int row = 0; row < control_count; ++row) EXPECT_FALSE(step_option(&s, row, 1, 3));
  EXPECT_FALSE(step_option(&s, row_back, 1, 3));
}

TEST(OptionVolume, TheDigitalVolumeFollowsTheVolumeWithTheSoundOn) {
  struct Case {
    bool sound;
    int volume, digital;
  };
  // The percentage maps onto 0..255 rounded down, so 50 % gives 127 (127.5) and 10 % gives 25
  // (25.5). With the sound off the result is 0 whatever the volume.
  for (const Case c : {Case{true, 100, 255}, Case{true, 50, 127}, Case{true, 0, 0},
                       Case{false, 100, 0}, Case{true, 10, 25}}) {
    Settings s;
    s.sound = c.sound;
    s.volume = c.volume;
    EXPECT_EQ(digital_volume(s), c.digital) << c.sound << " " << c.volume;
  }
}

using OptionsFileTest = SettingsFileTest;

TEST_F(OptionsFileTest, VolumeReducedFlashingAndFillAreReadAndMergedLeavingTheRestAlone) {
  // New names go at the end of their section, before its blank line: scale and reduced_flashing
  // after fullscreen in [display], volume after enabled in [sound]. The comment and every other
  // line stay as they were.
  const std::string before =
      "# mine\n[display]\nfullscreen = no\n\n[keys]\nquit = Q\n[sound]\nenabled = yes\n";
  write_file(before);
  Settings s;
  ASSERT_EQ(read(&s), SettingsFileState::read);
  Settings changed = s;
  changed.volume = 40;
  changed.reduced_flashing = true;
  changed.scale = fill_scale;
  std::string error;
  ASSERT_TRUE(write_settings_changes(path_, changed, settings_changed(s, changed), &error))
      << error;
  const std::string after = file_text();
  EXPECT_EQ(after,
            "# mine\n[display]\nfullscreen = no\nscale = fill\nreduced_flashing = yes\n\n[keys]\n"
            "quit = Q\n[sound]\nenabled = yes\nvolume = 40\n");
  Settings back;
  ASSERT_EQ(read(&back), SettingsFileState::read);
  changed.flashing_asked = true;  // the file now answers the first start's question
  EXPECT_EQ(back, changed);
  EXPECT_EQ(warnings(), "");
}

TEST_F(OptionsFileTest, AVolumeThatMakesNoSenseIsWarnedAboutAndTheDefaultUsed) {
  // Each value is either out of 0..100 or not wholly a number, so volume keeps its default of 100.
  // Together with the bad reduced_flashing, this gives exactly two warning lines.
  for (const char *value : {"101", "-1", "loud", "5x"}) {
    SCOPED_TRACE(value);
    write_file(std::string("[sound]\nvolume = ") + value +
               "\n[display]\nreduced_flashing = maybe\n");
    Settings s;
    read(&s);
    EXPECT_EQ(s.volume, 100);
    EXPECT_FALSE(s.reduced_flashing);
    EXPECT_EQ(warning_lines(), 2) << warnings();
  }
}

class NoticeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    start_headless_allegro();
    clear_notice();
    settings = Settings{};
  }
  // Resets the global keys, notice, settings and play flags, so later tests start from defaults.
  void TearDown() override {
    for (int k = 0; k < KEY_MAX; ++k) key[k] = 0;
    clear_notice();
    settings = Settings{};
    running = false;
    partner_steers = false;
  }
};

TEST_F(NoticeTest, MAndF2SayWhatTheyDidAndTheNoticeGoesAfterAWhile) {
  key[KEY_M] = 1;
  take_hotkeys();
  EXPECT_EQ(current_notice(), "Sound off (M turns it on)");
  // Between presses the key is let up and read once, so the next press starts from a released key.
  key[KEY_M] = 0;
  take_hotkeys();
  key[KEY_M] = 1;
  take_hotkeys();
  EXPECT_EQ(current_notice(), "Sound on (M)");
  key[KEY_M] = 0;

  // The partner toggle is only tried with a game running.
  running = true;
  partner_steers = false;
  key[KEY_F2] = 1;
  steer_with_partner(0);
  EXPECT_EQ(current_notice(), "F2: the partner steers the second magnet");
  key[KEY_F2] = 0;
  steer_with_partner(0);
  key[KEY_F2] = 1;
  steer_with_partner(0);
  EXPECT_EQ(current_notice(), "F2: player 2 steers the second magnet");

  // Drawn over a copy for notice_frames frames, then gone.
  BITMAP *copy = create_bitmap(640, 480);
  int drawn = 0;
  while (draw_notice(copy) && drawn < 10 * notice_frames) ++drawn;
  EXPECT_EQ(drawn, notice_frames - 1);
  EXPECT_EQ(current_notice(), "");
  destroy_bitmap(copy);
}

TEST(OptionsPicture, EveryRowAndItsValueAreDrawnAndTheChosenRowStandsOut) {
  start_headless_allegro();
  BITMAP *picture = create_bitmap(640, 480);
  Settings s;
  OptionsView view;
  view.row = row_volume;
  draw_options(picture, s, view);
  // The chosen row's band is the only coloured band; the others are black
  // between their letters.
  const int band = getpixel(picture, 100, 88 + row_volume * 20 - 3);
  EXPECT_NE(band, makecol(0, 0, 0));
  EXPECT_EQ(getpixel(picture, 100, 88 + row_sound * 20 - 3), makecol(0, 0, 0));
  // A change of a value changes the picture on its row alone.
  BITMAP *other = create_bitmap(640, 480);
  s.volume = 30;
  draw_options(other, s, view);
  int changed_rows_outside = 0, changed_on_row = 0;
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 640; ++x)
      if (getpixel(picture, x, y) != getpixel(other, x, y)) {
        // A row's band is taken as 5 pixels above to 12 below its line. Pixels that differ inside
        // it count for the row; pixels that differ anywhere else are counted as outside.
        const bool on_row = y >= 88 + row_volume * 20 - 5 && y <= 88 + row_volume * 20 + 12;
        (on_row ? changed_on_row : changed_rows_outside)++;
      }
  EXPECT_GT(changed_on_row, 0);
  EXPECT_EQ(changed_rows_outside, 0);
  destroy_bitmap(picture);
  destroy_bitmap(other);
}

TEST(TitleKeysLine, TheTitleNamesThePlayersOwnKeysAndTheOptionsKey) {
  settings = Settings{};
  EXPECT_EQ(title_keys_line(),
            "P pause   M sound   F2 partner   F11 full screen   F12 screenshot   O options");
  settings.keys[control_pause] = KEY_SPACE;
  // Only the first entry is checked. The global settings are reset after, so the changed pause key
  // does not leak into other tests.
  EXPECT_EQ(title_keys_line().substr(0, 12), "SPACE pause ");
  settings = Settings{};
}

}  // namespace

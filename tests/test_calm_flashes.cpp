// Reduced flashing, measured on the picture: the brain's box over a minute
// of play, its relative luminance frame by frame, and the flashes counted
// as the accepted guidance counts them (a flash: a pair of opposite
// changes of 0.1 or more). The rules go exactly the same way with it on.
#include "calm_flashes/calm_brain.h"
#include "calm_flashes/flash_question.h"
#include "controls/controls.h"
#include "game/main_loop.h"
#include "game_fixture.h"
#include "pacing/pacing.h"
#include "pictures/canvas.h"
#include "presentation/frame.h"
#include "rules/days.h"
#include "rules/random.h"
#include "rules/rules_state.h"
#include "settings/settings.h"
#include "settings/settings_file.h"
#include "settings/settings_text.h"
#include "whole_games.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr int one_minute = 60 * ticks_per_second;
constexpr double flash_change = 0.1;

// An sRGB channel 0 ... 255 as linear light, by table.
double linear(std::uint32_t channel) {
  static const auto table = [] {
    std::array<double, 256> t{};
    for (int i = 0; i < 256; ++i) {
      const double c = i / 255.0;
      t[i] = c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    }
    return t;
  }();
  return table[channel];
}

// Mean relative luminance of the brain's box in buffer.
double brain_box_luminance() {
  const int left = centred_left(field_width * 0.5, bg->w);
  const int top = centred_top(field_height * 0.5, bg->h);
  double sum = 0;
  for (int y = top; y < top + bg->h; ++y)
    for (int x = left; x < left + bg->w; ++x) {
      const std::uint32_t px = pixel(buffer, x, y);
      sum += 0.2126 * linear((px >> 16) & 0xFF) + 0.7152 * linear((px >> 8) & 0xFF) +
             0.0722 * linear(px & 0xFF);
    }
  return sum / (bg->w * bg->h);
}

// The frames at which a change of flash_change or more, opposite to the
// one before, completes: from the last extreme to here.
std::vector<int> luminance_changes(const std::vector<double> &series) {
  std::vector<int> at;
  if (series.empty()) return at;
  int direction = 0;
  double low = series[0], high = series[0];
  for (int f = 0; f < static_cast<int>(series.size()); ++f) {
    const double v = series[f];
    low = std::min(low, v);
    high = std::max(high, v);
    if (direction <= 0 && v - low >= flash_change) {
      at.push_back(f);
      direction = 1;
      low = high = v;
    } else if (direction >= 0 && high - v >= flash_change) {
      at.push_back(f);
      direction = -1;
      low = high = v;
    }
  }
  return at;
}

// The most flashes (pairs of opposite changes) within any one second.
int most_flashes_in_a_second(const std::vector<double> &series) {
  const std::vector<int> changes = luminance_changes(series);
  int most = 0;
  for (size_t i = 0; i < changes.size(); ++i) {
    size_t j = i;
    while (j < changes.size() && changes[j] - changes[i] < ticks_per_second) ++j;
    most = std::max(most, static_cast<int>(j - i) / 2);
  }
  return most;
}

struct MinuteOfPlay {
  std::vector<double> luminance;         // after each frame
  std::vector<std::uint32_t> checksums;  // of the rules, after each tick
  std::vector<std::uint32_t> generator;  // the generator, after each tick and frame
  bool ran_through = false;              // still in play at the end
};

// A minute of one game, two greedy players playing, one frame after each tick
// as a steady machine draws them.
MinuteOfPlay play_a_minute(bool reduced, unsigned seed) {
  reset_game_state();
  const Ruleset saved_rules = loop_rules;
  loop_rules = test_rules();
  settings.reduced_flashing = reduced;
  reset_calm_brain();
  control_source = greedy_hands;
  game_srand(seed);
  clear_bitmap(buffer);
  seconds = 0;
  frame_count = 0;
  due_beats = 0;
  day = 0;
  running = true;
  change_day_shown();
  MinuteOfPlay minute;
  int countdown = game_over_ticks;
  for (int tick = 0; tick < one_minute && running; ++tick) {
    if (tick % ticks_per_second == 0) ++due_beats;
    run_tick(countdown);
    minute.checksums.push_back(rules_state_checksum());
    minute.generator.push_back(game_rand_state());
    if (running) draw_frame();
    minute.generator.push_back(game_rand_state());
    minute.luminance.push_back(brain_box_luminance());
  }
  minute.ran_through = running;
  running = false;
  control_source = read_controls;
  settings.reduced_flashing = false;
  loop_rules = saved_rules;
  return minute;
}

class CalmFlashesTest : public GameTest {
 protected:
  void SetUp() override {
    GameTest::SetUp();
    record_sounds();
    show_cards_at_once();
  }
};

TEST_F(CalmFlashesTest, OnAtMostOneFlashASecondWhereTheFlashesRunToThreeAndFour) {
  for (const unsigned seed : {3u, 11u}) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    const MinuteOfPlay full = play_a_minute(false, seed);
    const MinuteOfPlay calm = play_a_minute(true, seed);
    ASSERT_TRUE(full.ran_through && calm.ran_through) << "the game ended within the minute";
    EXPECT_GE(most_flashes_in_a_second(full.luminance), 3);
    EXPECT_LE(most_flashes_in_a_second(calm.luminance), 1);
    // The brain is still shown: once for each run of flashes.
    const auto calm_changes = luminance_changes(calm.luminance).size();
    EXPECT_GE(calm_changes, 2u * 4u) << "the brain is not shown at all";
    // The same game: every random number drawn at the same tick, the rules'
    // whole state the same after every tick and frame.
    EXPECT_EQ(full.generator, calm.generator);
    EXPECT_EQ(full.checksums, calm.checksums);
  }
}

TEST_F(CalmFlashesTest, OffTheBrainIsStampedAsEver) {
  // Off, a flash is the brain drawn whole into the buffer at once.
  settings.reduced_flashing = false;
  clear_bitmap(buffer);
  draw_brain();
  const int left = centred_left(field_width * 0.5, bg->w),
            top = centred_top(field_height * 0.5, bg->h);
  EXPECT_EQ(pixel(buffer, left + 5, top + 5), test_picture_colour(bg));
  // On, the flash draws nothing by itself: the frames fade the brain in.
  settings.reduced_flashing = true;
  reset_calm_brain();
  clear_bitmap(buffer);
  draw_brain();
  EXPECT_EQ(pixel(buffer, left + 5, top + 5), 0u);
  std::uint32_t last = 0;
  for (int f = 0; f < calm_fade_in_frames; ++f) {
    draw_calm_brain();
    const std::uint32_t now = pixel(buffer, left + 5, top + 5);
    EXPECT_GE(now & 0xFF00, last & 0xFF00) << "frame " << f;
    last = now;
  }
  draw_calm_brain();
  EXPECT_EQ(pixel(buffer, left + 5, top + 5), test_picture_colour(bg)) << "not held whole";
  // A flash during the showing or its rest starts nothing new.
  for (int f = 0; f < calm_hold_frames + calm_rest_frames - 2; ++f) {
    draw_brain();
    draw_calm_brain();
  }
  clear_bitmap(buffer);
  draw_calm_brain();
  EXPECT_EQ(pixel(buffer, left + 5, top + 5), 0u) << "a new showing began within the rest";
  draw_brain();
  draw_calm_brain();
  EXPECT_NE(pixel(buffer, left + 5, top + 5), 0u) << "no showing after the rest";
  settings.reduced_flashing = false;
}

TEST_F(CalmFlashesTest, TheQuestionIsAskedUntilTheFileGivesAnAnswerAndAnsweredOnce) {
  char pattern[] = "/tmp/polarity-flashes-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string path = std::string(pattern) + "/polarity.cfg";
  struct Case {
    const char *file;
    bool asked, reduced;
  };
  const Case cases[] = {
      {"", false, false},
      {"[keys]\npause = O\n", false, false},
      {"[display]\nreduced_flashing = yes\n", true, true},
      {"[display]\nreduced_flashing = no\n", true, false},
      {"[display]\nreduced_flashing = maybe\n", true, false},
      {"[sound]\nreduced_flashing = yes\n", false, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.file);
    const Settings s = settings_from_text(scan_settings_text(c.file, path, nullptr), path, nullptr);
    EXPECT_EQ(s.flashing_asked, c.asked);
    EXPECT_EQ(s.reduced_flashing, c.reduced);
  }
  // An answer that keeps the default is written all the same, beside what
  // the file had, and read back as answered.
  {
    std::FILE *f = std::fopen(path.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs("# mine\n[keys]\npause = O\n", f);
    std::fclose(f);
  }
  Settings before;
  ASSERT_EQ(read_settings_file(path, &before, nullptr), SettingsFileState::read);
  Settings after = before;
  after.flashing_asked = true;
  const ChangedSettings which = settings_changed(before, after);
  EXPECT_TRUE(which.reduced_flashing);
  std::string error;
  ASSERT_TRUE(write_settings_changes(path, after, which, &error)) << error;
  Settings again;
  ASSERT_EQ(read_settings_file(path, &again, nullptr), SettingsFileState::read);
  EXPECT_TRUE(again.flashing_asked);
  EXPECT_FALSE(again.reduced_flashing);
  EXPECT_EQ(again.keys[control_pause], KEY_O);
  std::filesystem::remove_all(pattern);
  // The question names the key that calms the flashes.
  bool names_r = false;
  for (const std::string &line : flash_question_lines()) names_r |= line.starts_with("R:");
  EXPECT_TRUE(names_r);
}

}  // namespace

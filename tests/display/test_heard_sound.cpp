// The real game heard: on Xvfb, with ALSA's default device writing Allegro's
// mixer output to a file, a game is started and left to play until the day
// sound and a catch buzz have sounded; both are then found in the file, in
// waveform and gain, against what the game's own synthesis makes of them
// through Allegro's mixer.
#include "display_harness.h"
#include "game_fixture.h"
#include "screen_reading.h"
#include "sound_capture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <iomanip>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

const std::string game_binary = POLARITY_BINARY;
const std::string source_dir = POLARITY_SOURCE_DIR;

constexpr double min_correlation = 0.99;
constexpr double gain_tolerance = 0.03;  // relative to the expected gain
// The same rest against any other voicing: the match is the effect's alone.
constexpr double max_other_correlation = 0.9;
// Catches come on their own once the balls turn evil (a pole change every 10
// to 25 s), and a lost game returns to the title; ENTER then starts another.
constexpr int listen_ms = 90000;

// A voice heard with the same voicing from the same frame in both channels,
// matching in both.
struct Finding {
  int start;
  int voicing;
  Match left, right;
};

struct Hearing {
  Capture capture;
  std::vector<Heard> left, right;
};

Hearing listen(const std::string &path, const std::vector<Voicing> &voicings) {
  Hearing hearing{read_capture(path), {}, {}};
  hearing.left = hear(hearing.capture.left, voicings);
  hearing.right = hear(hearing.capture.right, voicings);
  return hearing;
}

// The first voice of the effect found whole in both channels with a
// correlation of at least min_correlation in each.
std::optional<Finding> find(const Hearing &hearing, const std::vector<Voicing> &voicings,
                            Effect effect) {
  for (std::size_t l = 0; l < hearing.left.size(); ++l) {
    const Heard &voice = hearing.left[l];
    if (voicings[voice.voicing].effect != effect || !voice.whole) continue;
    for (std::size_t r = 0; r < hearing.right.size(); ++r) {
      const Heard &twin = hearing.right[r];
      if (twin.start != voice.start || twin.voicing != voice.voicing || !twin.whole) continue;
      const auto left = measure(hearing.capture.left, hearing.left, l, voicings);
      const auto right = measure(hearing.capture.right, hearing.right, r, voicings);
      if (left && right && left->correlation >= min_correlation &&
          right->correlation >= min_correlation)
        return Finding{voice.start, voice.voicing, *left, *right};
    }
  }
  return std::nullopt;
}

// For a failure message: the best correlation of any voice of the effects
// heard in the left channel, or -1 when none was heard.
double best_heard(const Hearing &hearing, const std::vector<Voicing> &voicings,
                  const std::vector<Effect> &effects) {
  double best = -1;
  for (std::size_t v = 0; v < hearing.left.size(); ++v) {
    const Effect effect = voicings[hearing.left[v].voicing].effect;
    if (std::find(effects.begin(), effects.end(), effect) == effects.end()) continue;
    if (const auto match = measure(hearing.capture.left, hearing.left, v, voicings))
      best = std::max(best, match->correlation);
  }
  return best;
}

std::optional<Finding> find_catch(const Hearing &hearing, const std::vector<Voicing> &voicings) {
  auto good = find(hearing, voicings, Effect::good_catch);
  auto evil = find(hearing, voicings, Effect::evil_catch);
  if (good && evil) return good->start <= evil->start ? good : evil;
  return good ? good : evil;
}

std::string describe(const Finding &finding, const Voicing &voicing) {
  const double unit = expected_gain(1);
  std::ostringstream text;
  text << std::setprecision(8) << "frame " << finding.start << ", step " << voicing.step
       << "/256 (frequency " << voicing.frequency_low << " ... " << voicing.frequency_high << ")";
  for (const auto &[name, match] : {std::pair{"left", finding.left}, {"right", finding.right}})
    text << "; " << name << ": correlation " << match.correlation << ", gain " << match.gain
         << " (volume " << match.gain / unit << "), best other voicing " << match.runner_up;
  return text.str();
}

class HeardSoundTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(display.ready()) << "Xvfb did not start";
    start_headless_allegro();
    generate_samples();
    voicings = voicings_of({Effect::next_day, Effect::poles_flip, Effect::game_over,
                            Effect::good_catch, Effect::evil_catch});
    ASSERT_FALSE(voicings.empty()) << "no memory for the samples";
    title = load_bitmap((source_dir + "/media/title.bmp").c_str(), nullptr);
    ASSERT_NE(title, nullptr);
  }
  void TearDown() override {
    if (title) destroy_bitmap(title);
  }

  // ALSA reads only the configuration that sends its default device to the
  // capture file. HOME is the scratch folder, so that no allegro.cfg or
  // .allegrorc of whoever runs the tests can pick another sound driver:
  // DIGI_AUTODETECT then tries Allegro's ALSA module first, and it opens.
  std::vector<std::string> sound_to_file() const {
    return {"ALSA_CONFIG_PATH=" + source_dir + "/tests/alsa-capture.conf",
            "POLARITY_CAPTURE=" + capture_path, "HOME=" + scratch.path()};
  }

  BITMAP *title = nullptr;
  TempDir scratch;
  VirtualDisplay display;
  std::vector<Voicing> voicings;
  const std::string capture_path = scratch.path() + "/capture.raw";
};

TEST_F(HeardSoundTest, AGameSoundsItsDayAndItsCatchesAsTheMixerPlaysThem) {
  GameProcess game(game_binary, display.name(), source_dir, scratch, sound_to_file());
  ASSERT_TRUE(wait_for_title(display, game, scratch, title, 15000))
      << "no title within 15 s: " << game.error_output();
  // The mixer writes from install_sound on, silence until something plays.
  for (int waited = 0; waited < 30000 && !std::filesystem::exists(capture_path); waited += 100)
    pause_ms(100);
  ASSERT_TRUE(std::filesystem::exists(capture_path))
      << "Allegro did not open ALSA's default device: " << game.error_output();

  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + std::chrono::milliseconds(listen_ms);
  display.tap_key("Return");
  bool heard_both = false;
  while (!heard_both && Clock::now() < deadline) {
    pause_ms(1000);
    ASSERT_TRUE(game.running()) << "the game ended: " << game.error_output();
    const Hearing hearing = listen(capture_path, voicings);
    heard_both = find(hearing, voicings, Effect::next_day) && find_catch(hearing, voicings);
    if (heard_both) break;
    // Back on the title after a lost game (and its result): the next game.
    BITMAP *shot = display.grab(scratch);
    ASSERT_NE(shot, nullptr);
    const bool on_title = picture_match(shot, title, 320 - title->w / 2, 240 - title->h / 2) > 0.95;
    destroy_bitmap(shot);
    if (on_title) display.tap_key("Return");
  }
  ASSERT_TRUE(quit_with_escape(display, game, 3000)) << "ESC did not quit";
  EXPECT_EQ(game.exit_status(), 0);

  const Hearing hearing = listen(capture_path, voicings);
  const auto day = find(hearing, voicings, Effect::next_day);
  const auto buzz = find_catch(hearing, voicings);
  std::cout << "capture: " << hearing.capture.left.value.size() << " frames, "
            << hearing.left.size() << " voices heard left, " << hearing.right.size() << " right\n";
  ASSERT_TRUE(day) << "no day sound with a correlation of " << min_correlation << " in "
                   << listen_ms / 1000 << " s; best heard "
                   << best_heard(hearing, voicings, {Effect::next_day});
  ASSERT_TRUE(buzz) << "no catch buzz with a correlation of " << min_correlation << " in "
                    << listen_ms / 1000 << " s; best heard "
                    << best_heard(hearing, voicings, {Effect::good_catch, Effect::evil_catch});
  std::cout << "day sound: " << describe(*day, voicings[day->voicing]) << "\n"
            << "catch buzz ("
            << (voicings[buzz->voicing].effect == Effect::good_catch ? "buzz1" : "buzz2")
            << "): " << describe(*buzz, voicings[buzz->voicing]) << "\n";

  // Nothing else the game plays would explain them.
  for (const Finding *finding : {&*day, &*buzz})
    for (const Match &match : {finding->left, finding->right})
      EXPECT_LT(match.runner_up, max_other_correlation) << "another voicing would do as well";

  // The day sound plays at full volume; a catch somewhere in its range.
  const Playback &day_playback = effect_playback(Effect::next_day);
  for (const Match &match : {day->left, day->right})
    EXPECT_NEAR(match.gain / expected_gain(day_playback.volume), 1.0, gain_tolerance);
  // Two catches in one tick that drew the same resampling step sound as one
  // voice at the sum of their volumes (heard once in 20 runs), so only the
  // quietest bound holds for what is heard; both channels hear the catch as
  // they hear the day sound, at pan 128.
  const Playback &catch_playback = effect_playback(voicings[buzz->voicing].effect);
  const int quietest = catch_playback.volume - catch_playback.volume_spread + 1;
  for (const Match &match : {buzz->left, buzz->right})
    EXPECT_GE(match.gain / expected_gain(1), quietest * (1 - gain_tolerance));
  EXPECT_NEAR(buzz->left.gain / buzz->right.gain, day->left.gain / day->right.gain, 0.01);
}

}  // namespace

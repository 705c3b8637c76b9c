#include "sound/samples.h"

#include "game/random.h"
#include "sound/synthesis.h"

#include <span>

SAMPLE *buzz1 = nullptr;
SAMPLE *buzz2 = nullptr;
SAMPLE *pole_change = nullptr;

namespace {

constexpr int sample_bits = 16;
constexpr int sample_mono = 0;
constexpr int sample_rate = 44000;  // values per second

void play_with_allegro(SAMPLE *sample, int volume, int pan, int frequency, int loop) {
  if (sample) play_sample(sample, volume, pan, frequency, loop);
}

// Creates one effect and writes its values into the sample's own data.
// Returns nullptr if there is no memory for it; the game then stays silent.
SAMPLE *synthesise(int length, void (*values)(std::span<unsigned short>), SmoothingPasses passes,
                   int priority) {
  SAMPLE *sample = create_sample(sample_bits, sample_mono, sample_rate, length);
  if (!sample) return nullptr;
  const std::span<unsigned short> e(static_cast<unsigned short *>(sample->data), length);
  values(e);
  smooth(e, passes);
  sample->priority = priority;
  return sample;
}

constexpr int centre = 128;

// Indexed by Effect. Of two spreads the frequency's number is drawn first.
constexpr Playback playback[] = {
    {&buzz1, 255, 128, centre, 1000, 300, 0},    // good_catch
    {&buzz2, 255, 128, centre, 1000, 300, 0},    // evil_catch
    {&pole_change, 255, 0, centre, 1000, 0, 0},  // poles_flip
    {&pole_change, 255, 0, centre, 2000, 0, 0},  // next_day: twice as fast
    {&pole_change, 255, 0, centre, 500, 0, 0},   // game_over: half speed
};

int minus_random(int value, int spread) {
  return spread > 0 ? value - game_rand() % spread : value;
}

}  // namespace

SamplePlayer sample_player = play_with_allegro;

void generate_samples() {
  buzz1 = synthesise(buzz_length, buzz1_values, buzz1_passes, 128);
  buzz2 = synthesise(buzz_length, buzz2_values, buzz2_passes, 128);
  pole_change = synthesise(pole_change_length, pole_change_values, pole_change_passes, 255);
}

const Playback &effect_playback(Effect effect) { return playback[static_cast<int>(effect)]; }

void play_effect(Effect effect) {
  const Playback &row = effect_playback(effect);
  const int frequency = minus_random(row.frequency, row.frequency_spread);
  const int volume = minus_random(row.volume, row.volume_spread);
  sample_player(*row.sample, volume, row.pan, frequency, row.loop);
}

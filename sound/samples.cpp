/*
 * Builds the three effect samples once and plays effects through a replaceable player. synthesise
 * allocates a 16-bit mono Allegro sample, lets a value function fill its data and then smooths it.
 * effect_samples and playback are indexed by Effect and hold the addresses of the sample pointers,
 * so tables built at static initialisation see the samples that generate_samples creates later.
 */
#include "sound/samples.h"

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
  // A sample that could not be allocated is null and is skipped without a sound.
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

// pole_change serves poles_flip, next_day and game_over.
SAMPLE *const *const effect_samples[] = {&buzz1, &buzz2, &pole_change, &pole_change, &pole_change};

// Indexed by Effect.
Playback make_playback(Effect effect) {
  const EffectRule &rule = effect_rule(effect);
  return {effect_samples[static_cast<int>(effect)],
          rule.volume,
          rule.volume_spread,
          rule.pan,
          rule.frequency,
          rule.frequency_spread,
          rule.loop};
}

// Indexed by static_cast<int>(effect), so the entries must follow Effect's order.
const Playback playback[] = {make_playback(Effect::good_catch), make_playback(Effect::evil_catch),
                             make_playback(Effect::poles_flip), make_playback(Effect::next_day),
                             make_playback(Effect::game_over)};

}  // namespace

SamplePlayer sample_player = play_with_allegro;

void generate_samples() {
  buzz1 = synthesise(buzz_length, buzz1_values, buzz1_passes, 128);
  buzz2 = synthesise(buzz_length, buzz2_values, buzz2_passes, 128);
  pole_change = synthesise(pole_change_length, pole_change_values, pole_change_passes, 255);
}

const Playback &effect_playback(Effect effect) { return playback[static_cast<int>(effect)]; }

void play_sound(const Sound &sound) {
  // The pointer is read at call time, so a sample not yet generated reaches sample_player as null.
  sample_player(*effect_samples[static_cast<int>(sound.effect)], sound.volume, sound.pan,
                sound.frequency, sound.loop);
}

void play_effect(Effect effect) { play_sound(draw_sound(effect)); }

#include "sound/samples.h"

SAMPLE *buzz1 = nullptr;
SAMPLE *buzz2 = nullptr;
SAMPLE *pole_change = nullptr;

namespace {
void play_with_allegro(SAMPLE *sample, int volume, int pan, int frequency, int loop) {
  if (sample) play_sample(sample, volume, pan, frequency, loop);
}
}  // namespace

SamplePlayer sample_player = play_with_allegro;

void generate_samples() {}
void play_effect(Effect) {}

// Start-up sound synthesis. Goal: BM_smoothing at least 5 times faster than
// BM_smoothing_straightforward, with the same values (tests/test_sound.cpp).
#include "headless.h"
#include "sound/samples.h"
#include "sound/synthesis.h"

#include <benchmark/benchmark.h>

#include <allegro.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

namespace {

using Values = std::vector<unsigned short>;

// The three effects' unsmoothed values with their passes.
struct Unsmoothed {
  Values values;
  SmoothingPasses passes;
};

const std::vector<Unsmoothed> &unsmoothed() {
  static const std::vector<Unsmoothed> effects = [] {
    std::vector<Unsmoothed> made{{Values(buzz_length), buzz1_passes},
                                 {Values(buzz_length), buzz2_passes},
                                 {Values(pole_change_length), pole_change_passes}};
    buzz1_values(made[0].values);
    buzz2_values(made[1].values);
    pole_change_values(made[2].values);
    return made;
  }();
  return effects;
}

// Each iteration copies the unsmoothed values back (about 0.5 MB, a few
// microseconds) and smooths all three.
template <void (*smoothing)(std::span<unsigned short>, SmoothingPasses)>
void smooth_all(benchmark::State &state) {
  std::vector<Values> work(3);
  for (auto _ : state) {
    for (int s = 0; s < 3; ++s) {
      work[s] = unsmoothed()[s].values;
      smoothing(work[s], unsmoothed()[s].passes);
    }
    benchmark::DoNotOptimize(work.data());
    benchmark::ClobberMemory();
  }
}

void BM_smoothing_straightforward(benchmark::State &state) {
  smooth_all<smooth_straightforward>(state);
}
BENCHMARK(BM_smoothing_straightforward)->Unit(benchmark::kMillisecond);

void BM_smoothing(benchmark::State &state) { smooth_all<smooth>(state); }
BENCHMARK(BM_smoothing)->Unit(benchmark::kMillisecond);

void BM_generate_samples(benchmark::State &state) {
  // Samples can be created without a sound device.
  start_headless_allegro();
  for (auto _ : state) {
    generate_samples();
    benchmark::DoNotOptimize(pole_change);
    state.PauseTiming();
    for (SAMPLE **sample : {&buzz1, &buzz2, &pole_change}) {
      destroy_sample(*sample);
      *sample = nullptr;
    }
    state.ResumeTiming();
  }
}
BENCHMARK(BM_generate_samples)->Unit(benchmark::kMillisecond);

}  // namespace

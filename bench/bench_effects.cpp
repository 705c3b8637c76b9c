// The four whole-buffer pixel passes against a plain copy of the buffer.
#include "effects/effects.h"
#include "pictures/canvas.h"

#include "headless.h"

#include <benchmark/benchmark.h>

#include <allegro.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>

namespace {

constexpr int buffer_w = 640, buffer_h = 480;

// A 640 x 480 memory bitmap of random colours.
BITMAP *random_bitmap() {
  start_headless_allegro();
  BITMAP *bmp = create_bitmap(buffer_w, buffer_h);
  std::mt19937 gen(7);
  for (int y = 0; y < bmp->h; ++y)
    for (int x = 0; x < bmp->w; ++x)
      reinterpret_cast<std::uint32_t *>(bmp->line[y])[x] = gen() & 0xFFFFFF;
  return bmp;
}

// The reference: one plain copy of the buffer's pixels into another buffer.
void BM_memcpy_buffer(benchmark::State &state) {
  BITMAP *from = random_bitmap();
  BITMAP *to = random_bitmap();
  const std::size_t bytes = std::size_t{buffer_w} * buffer_h * sizeof(std::uint32_t);
  for (auto _ : state) {
    std::memcpy(to->line[0], from->line[0], bytes);
    benchmark::ClobberMemory();
  }
  destroy_bitmap(from);
  destroy_bitmap(to);
}
BENCHMARK(BM_memcpy_buffer);

// A darken pass over a random buffer. Repeated passes fade it to black,
// which costs the same as any other colour.
void darken(benchmark::State &state, void (*pass)(BITMAP *)) {
  BITMAP *bmp = random_bitmap();
  for (auto _ : state) {
    pass(bmp);
    benchmark::ClobberMemory();
  }
  destroy_bitmap(bmp);
}
BENCHMARK_CAPTURE(darken, bluefilter_darken, bluefilter_darken)->Name("BM_bluefilter_darken");
BENCHMARK_CAPTURE(darken, redfilter_darken, redfilter_darken)->Name("BM_redfilter_darken");
BENCHMARK_CAPTURE(darken, bluefilter_darken_scalar, bluefilter_darken_scalar)
    ->Name("BM_bluefilter_darken_scalar");

// A slide pass over buffer, which the slides always work on.
void slide(benchmark::State &state, void (*pass)()) {
  BITMAP *saved = buffer;
  buffer = random_bitmap();
  for (auto _ : state) {
    pass();
    benchmark::ClobberMemory();
  }
  destroy_bitmap(buffer);
  buffer = saved;
}
BENCHMARK_CAPTURE(slide, slide_screen_blue, slide_screen_blue)->Name("BM_slide_screen_blue");
BENCHMARK_CAPTURE(slide, slide_screen_red, slide_screen_red)->Name("BM_slide_screen_red");
BENCHMARK_CAPTURE(slide, slide_screen_blue_scalar, slide_screen_blue_scalar)
    ->Name("BM_slide_screen_blue_scalar");

}  // namespace

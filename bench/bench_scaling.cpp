// The copy of the picture to the screen, scaled by a whole factor, against a
// plain copy of an already scaled picture of the same size into the same
// screen-sized bitmap.
#include "display/scaling.h"
#include "pictures/canvas.h"

#include "headless.h"

#include <benchmark/benchmark.h>

#include <allegro.h>

#include <cstdint>
#include <cstring>
#include <random>

namespace {

// The screen each factor is the largest for: 1080p, 1440p, 4K, 5K.
struct ScreenSize {
  int w, h;
};
ScreenSize screen_for(int scale) {
  if (scale == 2) return {1920, 1080};
  if (scale == 3) return {2560, 1440};
  if (scale == 6) return {5120, 2880};
  return {3840, 2160};
}

BITMAP *random_bitmap(int w, int h) {
  start_headless_allegro();
  BITMAP *bmp = create_bitmap_ex(32, w, h);
  std::mt19937 gen(7);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      reinterpret_cast<std::uint32_t *>(bmp->line[y])[x] = gen() & 0xFFFFFF;
  return bmp;
}

// The reference: the scaled picture's bytes copied row by row into the
// centre of a screen-sized bitmap.
void BM_memcpy_scaled(benchmark::State &state) {
  const int scale = static_cast<int>(state.range(0));
  const ScreenSize size = screen_for(scale);
  BITMAP *from = random_bitmap(field_width * scale, field_height * scale);
  BITMAP *to = create_bitmap_ex(32, size.w, size.h);
  const Placement at = centre_picture(field_width, field_height, scale, size.w, size.h);
  for (auto _ : state) {
    for (int y = 0; y < from->h; ++y)
      std::memcpy(reinterpret_cast<std::uint32_t *>(to->line[at.top + y]) + at.left, from->line[y],
                  from->w * sizeof(std::uint32_t));
    benchmark::ClobberMemory();
  }
  destroy_bitmap(from);
  destroy_bitmap(to);
}
BENCHMARK(BM_memcpy_scaled)->Arg(2)->Arg(3)->Arg(4)->Arg(6);

void BM_scale_picture(benchmark::State &state) {
  const int scale = static_cast<int>(state.range(0));
  const ScreenSize size = screen_for(scale);
  BITMAP *picture = random_bitmap(field_width, field_height);
  BITMAP *to = create_bitmap_ex(32, size.w, size.h);
  const Placement at = centre_picture(field_width, field_height, scale, size.w, size.h);
  for (auto _ : state) {
    scale_picture(picture, to, scale, at.left, at.top);
    benchmark::ClobberMemory();
  }
  destroy_bitmap(picture);
  destroy_bitmap(to);
}
BENCHMARK(BM_scale_picture)->Arg(2)->Arg(3)->Arg(4)->Arg(6);

}  // namespace

namespace {

// "fill" on a 1366 x 768 laptop: the picture 1024 x 768 in the middle,
// against a plain copy of an already filled picture of that size.
constexpr int laptop_w = 1366, laptop_h = 768;

void BM_memcpy_filled(benchmark::State &state) {
  const Placement at = fill_placement(field_width, field_height, laptop_w, laptop_h);
  BITMAP *from = random_bitmap(at.width, at.height);
  BITMAP *to = create_bitmap_ex(32, laptop_w, laptop_h);
  for (auto _ : state) {
    for (int y = 0; y < from->h; ++y)
      std::memcpy(reinterpret_cast<std::uint32_t *>(to->line[at.top + y]) + at.left, from->line[y],
                  from->w * sizeof(std::uint32_t));
    benchmark::ClobberMemory();
  }
  destroy_bitmap(from);
  destroy_bitmap(to);
}
BENCHMARK(BM_memcpy_filled);

void BM_fill_picture(benchmark::State &state) {
  const Placement at = fill_placement(field_width, field_height, laptop_w, laptop_h);
  BITMAP *picture = random_bitmap(field_width, field_height);
  BITMAP *to = create_bitmap_ex(32, laptop_w, laptop_h);
  for (auto _ : state) {
    fill_picture(picture, to, at.left, at.top, at.width, at.height);
    benchmark::ClobberMemory();
  }
  destroy_bitmap(picture);
  destroy_bitmap(to);
}
BENCHMARK(BM_fill_picture);

// The same in each form the processor has (0 plain, 1 SSE2, 2 AVX2,
// 3 AVX-512); BM_fill_picture is the widest.
void BM_fill_picture_form(benchmark::State &state) {
  if (!use_fill_form(static_cast<FillForm>(state.range(0)))) {
    state.SkipWithError("not on this processor");
    return;
  }
  BM_fill_picture(state);
  for (int form = 3; form >= 0 && !use_fill_form(static_cast<FillForm>(form)); --form) {
  }
}
BENCHMARK(BM_fill_picture_form)->DenseRange(0, 3);

}  // namespace

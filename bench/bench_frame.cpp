// The heaviest play frame against 300 plain ball pictures.
#include "field/banana.h"
#include "pictures/canvas.h"
#include "pictures/pictures.h"
#include "presentation/frame.h"
#include "rules/random.h"
#include "rules/step.h"

#include "headless.h"

#include <benchmark/benchmark.h>

#include <allegro.h>

#include <cerrno>
#include <cstdlib>
#include <random>
#include <string>

namespace {

constexpr int screen_w = 640, screen_h = 480;

// The game's picture from media/ in the source tree, or a stand-in of the
// same size, a solid colour on the pink mask, when it is missing.
BITMAP *picture(const char *name, int w, int h, int colour) {
  const std::string path = std::string(POLARITY_SOURCE_DIR) + "/media/" + name;
  if (BITMAP *bmp = load_bitmap(path.c_str(), nullptr)) return bmp;
  BITMAP *bmp = create_bitmap(w, h);
  clear_to_color(bmp, makecol(255, 0, 255));
  circlefill(bmp, w / 2, h / 2, w / 2 - 1, colour);
  return bmp;
}

void load_frame_pictures() {
  start_headless_allegro();
  if (buffer) return;
  buffer = create_bitmap(screen_w, screen_h);
  clear_bitmap(buffer);
  bg = picture("brain.bmp", 220, 170, makecol(200, 150, 160));
  magnet[0] = picture("magnet1.bmp", 40, 40, makecol(220, 40, 40));
  magnet[1] = picture("magnet2.bmp", 40, 40, makecol(40, 220, 40));
  ball[0] = picture("ball1.bmp", 20, 20, makecol(240, 10, 10));
  ball[1] = picture("ball2.bmp", 20, 20, makecol(10, 240, 240));
  bnana = picture("bnana.bmp", 24, 24, makecol(250, 230, 20));
  white = makecol(255, 255, 255);
}

// Day 60: all 300 balls active, spread over the screen, spinning at all
// sorts of angles and rates.
void spread_balls() {
  std::mt19937 gen(60);
  for (Ball &ball_entry : b) {
    ball_entry.x = static_cast<float>(gen() % screen_w);
    ball_entry.y = static_cast<float>(gen() % screen_h);
    ball_entry.spin = static_cast<float>(gen() % 100000) * 0.37f;
  }
}

// The reference: 300 masked ball pictures, as the balls look before the
// bananas come.
void BM_draw_sprite_300(benchmark::State &state) {
  load_frame_pictures();
  spread_balls();
  for (auto _ : state) {
    for (const Ball &ball_entry : b)
      draw_sprite(buffer, ball[1], centred_left(ball_entry.x, ball[1]->w),
                  centred_top(ball_entry.y, ball[1]->h));
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_draw_sprite_300);

// The bananas alone, both ways: rotate_sprite at every frame, and the turns
// made once.
int angle_of(const Ball &ball_entry) { return static_cast<int>(ball_entry.spin) % 256; }

void BM_rotate_sprite_300(benchmark::State &state) {
  load_frame_pictures();
  spread_balls();
  for (auto _ : state) {
    for (const Ball &ball_entry : b)
      rotate_sprite(buffer, bnana, centred_left(ball_entry.x, bnana->w),
                    centred_top(ball_entry.y, bnana->h), itofix(angle_of(ball_entry)));
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_rotate_sprite_300);

void BM_draw_banana_300(benchmark::State &state) {
  load_frame_pictures();
  spread_balls();
  for (auto _ : state) {
    for (const Ball &ball_entry : b)
      draw_banana(buffer, centred_left(ball_entry.x, bnana->w), centred_top(ball_entry.y, bnana->h),
                  angle_of(ball_entry));
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_draw_banana_300);

// The one-time work behind them: 256 turns of the banana picture.
void BM_prepare_bananas(benchmark::State &state) {
  load_frame_pictures();
  for (auto _ : state) prepare_bananas();
}
BENCHMARK(BM_prepare_bananas)->Unit(benchmark::kMillisecond);

// One whole play frame of day 60: filter, brain test, 300 bananas, both
// magnets with sparks and the tether, a long score bar, and the copy to the
// screen. beat is the value of seconds before the frame: 1, a multiple of no
// r in 10 ... 13, leaves the brain out as on most frames; 0, a multiple of
// every r, flashes it as on the frames before a pole change.
void heaviest_frame(benchmark::State &state, int beat) {
  load_frame_pictures();
  spread_balls();
  game_srand(1);
  day = 60;
  ball_count = max_balls;
  bnanas = true;
  evil_balls = false;
  score = 80;
  p[0] = Player{120, 200, 0, 0, true};
  p[1] = Player{520, 280, 0, 0, true};  // far apart: the tether shows
  FrameDraws draws;
  for (auto _ : state) {
    frame_count = 1;  // the frame about to be drawn filters
    seconds = beat;
    // The rules' frame step (the count, the brain test, the picture's
    // numbers) and the picture, as draw_game_frame runs them.
    frame_step(keyboard_rules(ball[0]->w, ball[0]->h), &draws);
    draw_screen(draws);
    benchmark::ClobberMemory();
  }
}
BENCHMARK_CAPTURE(heaviest_frame, no_flash, 1)->Name("BM_heaviest_frame");
BENCHMARK_CAPTURE(heaviest_frame, brain_flash, 0)->Name("BM_heaviest_frame_brain_flash");

}  // namespace

#include "game/pacing.h"

#include "game/state.h"
#include "game/stop_requests.h"
#include "replay/recorder.h"

#include <allegro.h>

namespace {

// A 60 Hz beat is 16.7 ms; waking every millisecond keeps a frame within a
// millisecond of its tick at a negligible cost.
constexpr unsigned int nap_ms = 1;

void allegro_rest(unsigned int ms) { rest(ms); }

int timer_beats() { return due_beats.exchange(0); }

}  // namespace

std::atomic<int> screen_beats{0};
RestFor rest_for = allegro_rest;
std::atomic<int> due_beats{0};
BeatSource beat_source = timer_beats;

void wait_for_tick() {
  while (speed_count <= 0 && !stop_requested()) rest_for(nap_ms);
}

void wait_for_screen_beat() {
  while (screen_beats.exchange(0) <= 0) {
    if (stop_requested()) return;
    rest_for(nap_ms);
  }
}

void beat() {
  frame_count = 0;
  ++seconds;
}

void apply_due_beats() {
  for (int n = beat_source(); n > 0; --n) {
    beat();
    record_beat();
  }
}

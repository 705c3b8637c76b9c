#include "game/pacing.h"

#include "game/state.h"
#include "game/stop_requests.h"

#include <allegro.h>

namespace {

// A 60 Hz beat is 16.7 ms; waking every millisecond keeps a frame within a
// millisecond of its tick at a negligible cost.
constexpr unsigned int nap_ms = 1;

void allegro_rest(unsigned int ms) { rest(ms); }

}  // namespace

std::atomic<int> screen_beats{0};
RestFor rest_for = allegro_rest;

void wait_for_tick() {
  while (speed_count <= 0 && !stop_requested()) rest_for(nap_ms);
}

void wait_for_screen_beat() {
  while (screen_beats.exchange(0) <= 0) {
    if (stop_requested()) return;
    rest_for(nap_ms);
  }
}

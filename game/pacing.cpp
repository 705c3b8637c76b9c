#include "game/pacing.h"

#include "game/state.h"
#include "game/stop_requests.h"
#include "replay/recorder.h"

namespace {

// The futex behind std::atomic::wait: no polling, one wake-up per beat. A
// stop request (signal, close button) is seen at the next beat, at most
// 17 ms later.
void wait_on_timer(unsigned seen) { timer_beats.wait(seen); }

int take_due_beats() { return due_beats.exchange(0); }

}  // namespace

std::atomic<int> screen_beats{0};
std::atomic<unsigned> timer_beats{0};
SleepUntilBeat sleep_until_beat = wait_on_timer;

void note_timer_beat() {
  ++timer_beats;
  timer_beats.notify_all();
}
std::atomic<int> due_beats{0};
BeatSource beat_source = take_due_beats;

void wait_for_tick() {
  for (;;) {
    // Read before the test, so that a beat between the two is not slept
    // through.
    const unsigned seen = timer_beats;
    if (speed_count > 0 || stop_requested()) return;
    sleep_until_beat(seen);
  }
}

void wait_for_screen_beat() {
  for (;;) {
    const unsigned seen = timer_beats;
    if (screen_beats.exchange(0) > 0 || stop_requested()) return;
    sleep_until_beat(seen);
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

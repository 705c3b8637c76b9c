#include "pacing/pacing.h"

#include "stop_requests/stop_requests.h"

namespace {

// The futex behind std::atomic::wait: no polling, one wake-up per beat. A
// stop request (signal, close button) is seen at the next beat, at most
// 17 ms later.
void wait_on_timer(unsigned seen) { timer_beats.wait(seen); }

// The timer's beats as the clock last saw them, and those counted toward
// the next beat of the game (0 .. ticks_per_second - 1). Main thread only.
unsigned clock_seen = 0;
unsigned clock_counted = 0;

}  // namespace

std::atomic<int> speed_count{0};
std::atomic<int> screen_beats{0};
std::atomic<unsigned> timer_beats{0};
SleepUntilBeat sleep_until_beat = wait_on_timer;

void note_timer_beat() {
  ++timer_beats;
  timer_beats.notify_all();
}

void increment_speed_counter() {
  ++speed_count;
  ++screen_beats;
  note_timer_beat();
}

std::atomic<int> due_beats{0};

void calc_fps() { ++due_beats; }

int take_due_beats() { return due_beats.exchange(0); }

void wait_for_tick() {
  for (;;) {
    // Read before the test, so that a beat between the two is not slept
    // through.
    const unsigned seen = timer_beats;
    if (speed_count > 0 || stop_requested()) return;
    sleep_until_beat(seen);
  }
}

void wait_for_screen_beat(SleepUntilBeat sleep) {
  for (;;) {
    const unsigned seen = timer_beats;
    if (screen_beats.exchange(0) > 0 || stop_requested()) return;
    sleep(seen);
  }
}

void wait_for_screen_beat() { wait_for_screen_beat(sleep_until_beat); }

void run_game_clock(bool stands) {
  const unsigned now = timer_beats;
  const unsigned passed = now - clock_seen;
  clock_seen = now;
  // A pause stops the clock where it stood.
  if (stands) return;
  const unsigned long long counted = static_cast<unsigned long long>(clock_counted) + passed;
  for (unsigned long long n = counted / ticks_per_second; n > 0; --n) calc_fps();
  clock_counted = static_cast<unsigned>(counted % ticks_per_second);
}

void restart_game_clock() {
  clock_seen = timer_beats;
  clock_counted = 0;
}

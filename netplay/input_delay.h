// The input delay that adapts to the network: the host measures the round
// trip and how unevenly the other machine's inputs arrive (the jitter), and
// picks the fewest ticks of delay that keep the guesses well inside the
// rollback's window, so that a machine rarely waits for the other's keys. A
// change is sent to the other machine with the tick it takes effect at, and
// both change there (OnlinePeer). --input-delay given keeps it fixed.
#pragma once

#include <cstdint>

// Ticks of guessing the delay leaves for the network's worst: half the
// window, so that a late packet or two still finds room.
constexpr int prediction_budget = 4;

// Steps of measurements a change is based on (two seconds), and the least
// steps between two changes.
constexpr int delay_sample_steps = 120;
constexpr int steps_between_delay_changes = 180;

// Ticks ahead of the host's own at which a change takes effect: well over
// the way to the other machine, which changes at the same tick.
constexpr int delay_change_lead_ticks = 60;

// The delay for a round trip and a jitter (ticks, the spread of the
// arrivals): the ticks a key takes to reach the other machine at its
// latest, less prediction_budget, within 1 ... max_input_delay.
int delay_for(int round_trip_ms, double jitter_ticks);

class DelayPlanner {
 public:
  // An input message of the other machine arrived, sent when it was at
  // their_tick, while this machine is at my_tick.
  void note_arrival(std::uint32_t their_tick, std::uint32_t my_tick);
  // Once a step: the delay to change to, or 0 for none now. A change is
  // wanted when delay_for of the last measurements differs from
  // current_delay, after delay_sample_steps steps of them and
  // steps_between_delay_changes since the last change.
  int step(int round_trip_ms, int current_delay);
  // The spread of the arrivals lately, in ticks (their standard deviation).
  double jitter_ticks() const;

 private:
  // Arrivals: this machine's tick less theirs, the last few.
  static constexpr int arrivals_kept = 64;
  double gaps_[arrivals_kept] = {};
  int gap_count_ = 0;
  long steps_ = 0;
  long last_change_ = -steps_between_delay_changes;  // none yet
};

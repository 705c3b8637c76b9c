/*
 * Picks the adaptive input delay: delay_for turns a round trip and a jitter into ticks, and
 * DelayPlanner keeps the gaps of the last arrivals to measure that jitter and decides once a step
 * whether to change the delay.
 */
#include "netplay/input_delay.h"

#include "rollback/rollback.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double ms_per_tick = 1000.0 / 60;
// Jitter counts twice: a packet two deviations late still fits.
constexpr double jitter_weight = 2;
// A tick's input goes out with the next frame's packet.
constexpr double sending_ticks = 1;

}  // namespace

int delay_for(int round_trip_ms, double jitter_ticks) {
  const double latest =
      round_trip_ms / 2.0 / ms_per_tick + jitter_weight * jitter_ticks + sending_ticks;
  // For a 120 ms round trip and 0.5 ticks of jitter: 60 / 16.67 = 3.6, plus 1 and 1 is 5.6,
  // rounded up to 6, less 4 gives 2.
  const int wanted = static_cast<int>(std::ceil(latest)) - prediction_budget;
  return std::clamp(wanted, default_input_delay, max_input_delay);
}

void DelayPlanner::note_arrival(std::uint32_t their_tick, std::uint32_t my_tick) {
  // A ring: arrival 65 overwrites slot 0. Only the gaps' spread is used, so a fixed offset between
  // the two machines' ticks cancels out.
  gaps_[gap_count_ % arrivals_kept] =
      static_cast<double>(my_tick) - static_cast<double>(their_tick);
  ++gap_count_;
}

double DelayPlanner::jitter_ticks() const {
  const int n = std::min(gap_count_, arrivals_kept);
  if (n < 2) return 0;
  double mean = 0;
  for (int i = 0; i < n; ++i) mean += gaps_[i];
  mean /= n;
  double spread = 0;
  for (int i = 0; i < n; ++i) spread += (gaps_[i] - mean) * (gaps_[i] - mean);
  // The sample standard deviation, dividing by n - 1.
  return std::sqrt(spread / (n - 1));
}

int DelayPlanner::step(int round_trip_ms, int current_delay) {
  ++steps_;
  // last_change_ starts at -180, so only the 120 steps of sampling hold off the first change.
  if (steps_ < delay_sample_steps || steps_ - last_change_ < steps_between_delay_changes) return 0;
  const int wanted = delay_for(round_trip_ms, jitter_ticks());
  if (wanted == current_delay) return 0;
  last_change_ = steps_;
  return wanted;
}

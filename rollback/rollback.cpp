#include "rollback/rollback.h"

#include "pacing/pacing.h"

#include <algorithm>

namespace {

// Steering bits of one player in a ControlSet.
constexpr int bits_per_player = 2;

// A machine runs this many ticks at least between two it lets pass, so the
// other catches up a little at a time.
constexpr int ticks_between_skips = 12;

// Half the gap between the two leads, in ticks, from which a tick is let
// pass.
constexpr double lead_to_skip = 1.0;

constexpr int ms_per_second = 1000;

}  // namespace

ControlSet both_players(PlayerInput first, PlayerInput second) {
  return static_cast<ControlSet>((first & largest_input) |
                                 ((second & largest_input) << bits_per_player));
}

PlayerInput steering_of(ControlSet held) {
  PlayerInput input = 0;
  if (holds(held, control_p1_up_left) || holds(held, control_p2_up_left)) input |= up_left_input;
  if (holds(held, control_p1_down_right) || holds(held, control_p2_down_right))
    input |= down_right_input;
  return input;
}

RollbackSession::RollbackSession(RollbackGame &game, int local_player, int input_delay,
                                 std::uint32_t first_tick)
    : game_(game),
      local_player_(local_player == 0 ? 0 : 1),
      delay_(std::clamp(input_delay, 0, max_input_delay)),
      current_(first_tick),
      local_end_(first_tick),
      remote_end_(first_tick) {
  // The inputs before the first tick are none, as before a game's start:
  // the ticks up to the input delay keep them, and a guess starts from them.
  remote_tag_.fill(none);
  snapshot_tag_.fill(none);
}

void RollbackSession::set_input_delay(int input_delay) {
  delay_ = std::clamp(input_delay, 0, max_input_delay);
}

bool RollbackSession::can_advance() const {
  return current_ < hold_ && current_ < remote_end_ + max_prediction;
}

int RollbackSession::predicted_ticks() const {
  return current_ > remote_end_ ? static_cast<int>(current_ - remote_end_) : 0;
}

PlayerInput RollbackSession::guess() const {
  return remote_end_ > 0 ? remote_[slot(remote_end_ - 1)] : 0;
}

void RollbackSession::run_one(std::uint32_t tick, bool again) {
  const std::size_t at = slot(tick);
  game_.save(&snapshots_[at]);
  snapshot_tag_[at] = tick;
  const PlayerInput other = tick < remote_end_ ? remote_[at] : guess();
  used_remote_[at] = other;
  const PlayerInput mine = local_[at];
  game_.run_tick(local_player_ == 0 ? both_players(mine, other) : both_players(other, mine), again);
  sums_[at] = game_.sums();
}

void RollbackSession::catch_up() {
  if (first_wrong_ == none) return;
  const std::uint32_t from = first_wrong_;
  first_wrong_ = none;
  if (from >= current_ || snapshot_tag_[slot(from)] != from) return;
  game_.restore(snapshots_[slot(from)]);
  const int again = static_cast<int>(current_ - from);
  for (std::uint32_t t = from; t < current_; ++t) run_one(t, true);
  ++rollbacks_;
  ticks_again_ += again;
  most_again_ = std::max(most_again_, again);
}

void RollbackSession::advance(PlayerInput local) {
  catch_up();
  if (!can_advance()) return;
  // This input steers the tick input_delay ahead; ticks before it that
  // have none yet (the first of a game, those a hold kept back) keep the
  // input before them.
  while (local_end_ <= current_ + delay_ && local_end_ < hold_) {
    const bool last = local_end_ == current_ + delay_;
    const PlayerInput before = local_end_ > 0 ? local_[slot(local_end_ - 1)] : 0;
    local_[slot(local_end_)] = last ? static_cast<PlayerInput>(local & largest_input) : before;
    ++local_end_;
  }
  run_one(current_, false);
  ++current_;
  ++ticks_since_skip_;
}

bool RollbackSession::add_remote_input(std::uint32_t tick, PlayerInput input) {
  if (tick < remote_end_ || tick - remote_end_ >= rollback_window / 2) return false;
  const std::size_t at = slot(tick);
  if (remote_tag_[at] == tick) return false;
  remote_tag_[at] = tick;
  remote_[at] = input & largest_input;
  for (; remote_tag_[slot(remote_end_)] == remote_end_; ++remote_end_) {
    const std::size_t known = slot(remote_end_);
    if (remote_end_ < current_ && used_remote_[known] != remote_[known])
      first_wrong_ = std::min(first_wrong_, remote_end_);
  }
  return true;
}

PlayerInput RollbackSession::local_input(std::uint32_t tick) const { return local_[slot(tick)]; }

std::uint32_t RollbackSession::confirmed_end() const {
  return std::min({remote_end_, current_, first_wrong_});
}

ControlSet RollbackSession::confirmed_controls(std::uint32_t tick) const {
  const std::size_t at = slot(tick);
  return local_player_ == 0 ? both_players(local_[at], remote_[at])
                            : both_players(remote_[at], local_[at]);
}

TickSums RollbackSession::tick_sums(std::uint32_t tick) const { return sums_[slot(tick)]; }

void RollbackSession::hold_at(std::uint32_t tick) { hold_ = tick; }

void RollbackSession::release_hold() { hold_ = none; }

bool RollbackSession::rewind_to(std::uint32_t tick) {
  if (tick == current_) return true;
  if (tick > current_ || current_ - tick >= rollback_window || snapshot_tag_[slot(tick)] != tick)
    return false;
  catch_up();
  game_.restore(snapshots_[slot(tick)]);
  current_ = tick;
  return true;
}

bool RollbackSession::state_after(std::uint32_t tick, std::vector<std::uint8_t> *state) {
  const std::uint32_t next = tick + 1;
  if (next == current_) {
    game_.save(state);
    return true;
  }
  if (next > current_ || current_ - next >= rollback_window || snapshot_tag_[slot(next)] != next)
    return false;
  *state = snapshots_[slot(next)];
  return true;
}

void RollbackSession::note_remote_progress(std::uint32_t remote_tick, int remote_lead,
                                           int round_trip_ms) {
  // The other machine has gone on by half a round trip since it sent this.
  const int travel = std::max(round_trip_ms, 0) * ticks_per_second / (2 * ms_per_second);
  const long estimate = static_cast<long>(remote_tick) + travel;
  lead_ = static_cast<int>(std::clamp(static_cast<long>(current_) - estimate, -1000L, 1000L));
  my_leads_[lead_count_ % lead_samples] = lead_;
  their_leads_[lead_count_ % lead_samples] = std::clamp(remote_lead, -1000, 1000);
  ++lead_count_;
}

bool RollbackSession::should_skip_tick() {
  if (lead_count_ < lead_samples || ticks_since_skip_ < ticks_between_skips) return false;
  double mine = 0, theirs = 0;
  for (int i = 0; i < lead_samples; ++i) mine += my_leads_[i], theirs += their_leads_[i];
  if ((mine - theirs) / (2.0 * lead_samples) < lead_to_skip) return false;
  // The leads measured so far are out of date once a tick is let pass.
  lead_count_ = 0;
  ticks_since_skip_ = 0;
  ++skipped_;
  return true;
}

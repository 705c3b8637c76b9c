// The rollback of a network game: each machine runs the rules at once on
// its own player's input and a guess at the other's (their last input), and
// when the other's input arrives and differs, puts back the snapshot of
// that tick and plays the ticks since again before the next frame. A pure
// step over saved states and inputs: no network, no display, no clock.
#pragma once

#include "rules/control_set.h"

#include <array>
#include <cstdint>
#include <vector>

// One player's steering in a tick: bit 0 up-left, bit 1 down-right.
using PlayerInput = std::uint8_t;
constexpr PlayerInput up_left_input = 1, down_right_input = 2;
constexpr PlayerInput largest_input = up_left_input | down_right_input;

// The tick's controls of both players, player 1's steering in the first
// two control bits and player 2's in the next two, nothing else.
ControlSet both_players(PlayerInput first, PlayerInput second);

// A player's steering from a machine's controls: either player's keys of
// that keyboard steer the machine's own magnet.
PlayerInput steering_of(ControlSet held);

// What the two machines compare after each confirmed tick: the rules'
// whole state (rules_state_checksum, carried on over the network game's
// own counters), and what a replay file records (state_checksum).
struct TickSums {
  std::uint32_t rules = 0;
  std::uint32_t digest = 0;
};

// The game as the rollback drives it. The network game's is OnlineGame;
// tests may put a small one in its place.
class RollbackGame {
 public:
  virtual ~RollbackGame() = default;
  // Copies the whole state that a later tick reads into *snapshot.
  virtual void save(std::vector<std::uint8_t> *snapshot) = 0;
  // Puts back a state that save took.
  virtual void restore(const std::vector<std::uint8_t> &snapshot) = 0;
  // Runs one tick on both players' controls. again: the tick is played
  // again after a rollback; what it draws and plays was shown the first
  // time.
  virtual void run_tick(ControlSet both, bool again) = 0;
  // The sums of the state now, after a tick.
  virtual TickSums sums() = 0;
};

// At most this many ticks run on a guess at the other player's input;
// then the game waits for them.
constexpr int max_prediction = 8;

// Ticks between a player's input and the tick it steers: 1 by default.
constexpr int default_input_delay = 1, max_input_delay = 4;

// Ticks of inputs, snapshots and sums kept: more than a prediction, a
// delay and the other machine's own lead can span.
constexpr int rollback_window = 64;

class RollbackSession {
 public:
  // local_player: 0 (player 1, the host's magnet) or 1; input_delay 0 ...
  // max_input_delay (clamped). first_tick: the tick the game stands before
  // (a game taken up again after a player came back), with no input of
  // either player made for it yet.
  RollbackSession(RollbackGame &game, int local_player, int input_delay,
                  std::uint32_t first_tick = 0);

  int local_player() const { return local_player_; }
  int input_delay() const { return delay_; }
  // From the next tick run on, local inputs steer input_delay ticks ahead
  // (clamped as the constructor's): a longer delay repeats the last input
  // made over the ticks between, a shorter one makes no input until the
  // ticks already steered are run.
  void set_input_delay(int input_delay);

  // The tick to run next: ticks run so far.
  std::uint32_t tick() const { return current_; }
  // Whether the next tick may run now: false while max_prediction ticks
  // run on a guess (the other player is late) or at a hold.
  bool can_advance() const;
  // Ticks run on a guess now.
  int predicted_ticks() const;

  // Takes the local input for the ticks up to tick() + input delay, plays
  // again what late inputs corrected, and runs tick(). Only when
  // can_advance().
  void advance(PlayerInput local);
  // Plays again from the earliest tick a late input corrected, if any.
  // advance does it first; the loop calls it while waiting too.
  void catch_up();

  // The other player's input for a tick. Returns false, changing nothing,
  // for a tick already known, or further ahead than the other machine can
  // be.
  bool add_remote_input(std::uint32_t tick, PlayerInput input);
  // The other player's inputs are known for every tick before this.
  std::uint32_t remote_input_end() const { return remote_end_; }
  // The local player's inputs are made for every tick before this; those
  // from local_input_end() - rollback_window on can be read.
  std::uint32_t local_input_end() const { return local_end_; }
  PlayerInput local_input(std::uint32_t tick) const;

  // Ticks before this ran on both players' real inputs: they are final.
  std::uint32_t confirmed_end() const;
  // A confirmed tick's controls and sums, from confirmed_end() -
  // rollback_window / 2 on.
  ControlSet confirmed_controls(std::uint32_t tick) const;
  TickSums tick_sums(std::uint32_t tick) const;

  // No tick at or after `tick` runs, and no local input is made for it,
  // until release_hold: a pause or a leave agreed at that tick.
  void hold_at(std::uint32_t tick);
  void release_hold();
  std::uint32_t hold() const { return hold_; }
  // Puts the game back to its state before `tick`, run at most
  // rollback_window - 1 ticks ago: false, changing nothing, otherwise.
  // Its inputs stay: the ticks run again as the game goes on.
  bool rewind_to(std::uint32_t tick);
  // The game's state after `tick` (as save gives it): the snapshot before
  // tick + 1, or the state now when tick + 1 is the next to run. False,
  // with *state untouched, when it is no longer kept or not yet run.
  bool state_after(std::uint32_t tick, std::vector<std::uint8_t> *state);

  // Keeping the clocks together. The other machine said it was at
  // remote_tick, and that it ran remote_lead ticks ahead of this one; the
  // round trip is round_trip_ms.
  void note_remote_progress(std::uint32_t remote_tick, int remote_lead, int round_trip_ms);
  // Ticks this machine runs ahead of the other, as last estimated.
  int lead() const { return lead_; }
  // Called once per tick due, before advance: true when this machine runs
  // ahead and lets this tick pass (now and then, so neither side keeps
  // rolling back).
  bool should_skip_tick();

  // Rollbacks so far: how many, ticks played again in all, and at most in
  // one.
  int rollbacks() const { return rollbacks_; }
  long ticks_played_again() const { return ticks_again_; }
  int most_played_again() const { return most_again_; }
  int ticks_skipped() const { return skipped_; }

 private:
  static constexpr std::uint32_t none = 0xffffffffu;
  static std::size_t slot(std::uint32_t tick) { return tick % rollback_window; }
  void run_one(std::uint32_t tick, bool again);
  PlayerInput guess() const;

  RollbackGame &game_;
  int local_player_, delay_;
  std::uint32_t current_ = 0, local_end_ = 0, remote_end_ = 0;
  std::uint32_t first_wrong_ = none, hold_ = none;
  std::array<PlayerInput, rollback_window> local_{}, remote_{}, used_remote_{};
  std::array<std::uint32_t, rollback_window> remote_tag_{}, snapshot_tag_{};
  std::array<TickSums, rollback_window> sums_{};
  std::array<std::vector<std::uint8_t>, rollback_window> snapshots_;

  // Clock keeping: the last leads of each side, averaged.
  static constexpr int lead_samples = 16;
  std::array<int, lead_samples> my_leads_{}, their_leads_{};
  int lead_count_ = 0, lead_ = 0, ticks_since_skip_ = 0, skipped_ = 0;

  int rollbacks_ = 0, most_again_ = 0;
  long ticks_again_ = 0;
};

// The network game's state as the rollback saves it: the rules' whole
// state (rules_state.h) and the few counters of a network game beside it,
// and one tick of the game on both players' controls.
#pragma once

#include "result_screen/game_result.h"
#include "rollback/rollback.h"
#include "rules/ruleset.h"

#include <cstdint>
#include <vector>

// Ticks of a network game's countdown after a game over, as at one keyboard.
constexpr int online_countdown_ticks = 240;

class OnlineGame : public RollbackGame {
 public:
  // Puts the rules to the agreed start (start_online_rules(seed)), fixes
  // the network rules (network_rules, the catch box from the pictures
  // loaded), starts recording the game when record is set
  // (record_online_game_start) and starts day 1 (its card). Both machines
  // do the same with the host's seed.
  OnlineGame(std::uint32_t seed, bool record);
  // Leaves no card of its own under way.
  ~OnlineGame() override;
  OnlineGame(const OnlineGame &) = delete;
  OnlineGame &operator=(const OnlineGame &) = delete;

  void save(std::vector<std::uint8_t> *snapshot) override;
  void restore(const std::vector<std::uint8_t> &snapshot) override;
  // A beat before every 60th tick, then the rules' tick on both players'
  // controls. What a tick makes happen is drawn and played; played again
  // (again) it is dropped: it was shown once already. After the countdown's
  // last tick, ticks change nothing.
  void run_tick(ControlSet both, bool again) override;
  // rules: rules_state_checksum carried on (FNV-1a) over the counters
  // below, so that they are compared too.
  TickSums sums() override;

  // The rules the game is played by.
  const Ruleset &rules() const { return ruleset_; }
  // Ticks run in the state now (played again included).
  std::uint32_t ticks() const { return tick_; }
  // The tick the game-over countdown ran out at; false while it has not.
  bool ended(std::uint32_t *at) const;
  // The game's result so far, followed over the ticks of the state now
  // (kept in the snapshots, so a rollback takes it back too).
  GameResult result() const { return result_.result; }

  // For the tests: after tick `tick` the score moves by `change` (on one
  // machine only, a fault to be found; on both, a game over brought on).
  void change_score_at(std::uint32_t tick, int change) {
    fault_at_ = tick;
    fault_change_ = change;
  }

 private:
  static constexpr std::uint32_t none = 0xffffffffu;
  std::uint32_t tick_ = 0;
  int countdown_ = online_countdown_ticks;
  std::uint32_t ended_at_ = none;
  std::uint32_t fault_at_ = none;
  int fault_change_ = 0;
  ResultFollower result_;
  std::vector<std::uint8_t> rules_;  // the rules' part of a snapshot, reused
  Ruleset ruleset_;
};

// The network game's state as the rollback saves it: the rules' whole
// state (rules_state.h) and the few counters of a network game beside it,
// and one tick of the game on both players' controls.
#pragma once

#include "game/days.h"
#include "netplay/rollback.h"

#include <cstdint>
#include <vector>

// Ticks of a network game's countdown after a game over, as at one keyboard.
constexpr int online_countdown_ticks = 240;

class OnlineGame : public RollbackGame {
 public:
  // Puts the rules to the agreed start (start_online_rules(seed)), turns
  // the online rules on, starts recording the game when record is set
  // (record_online_game_start) and starts day 1 (its card). Both machines
  // do the same with the host's seed.
  OnlineGame(std::uint32_t seed, bool record);
  // Turns the online rules off again and puts back the day card it found:
  // the game at one keyboard is as designed.
  ~OnlineGame() override;
  OnlineGame(const OnlineGame &) = delete;
  OnlineGame &operator=(const OnlineGame &) = delete;

  void save(std::vector<std::uint8_t> *snapshot) override;
  void restore(const std::vector<std::uint8_t> &snapshot) override;
  // A beat before every 60th tick, then run_online_tick on both players'
  // controls. Played again (again), its pictures go to a scratch picture
  // and its sounds nowhere: they were shown once already. After the
  // countdown's last tick, ticks change nothing.
  void run_tick(ControlSet both, bool again) override;
  // rules: rules_state_checksum carried on (FNV-1a) over the counters
  // below, so that they are compared too.
  TickSums sums() override;

  // Ticks run in the state now (played again included).
  std::uint32_t ticks() const { return tick_; }
  // The tick the game-over countdown ran out at; false while it has not.
  bool ended(std::uint32_t *at) const;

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
  std::vector<std::uint8_t> rules_;  // the rules' part of a snapshot, reused
  DayCard card_before_;              // the day card put back at the end
};

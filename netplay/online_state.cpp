/*
 * Runs a network game for the rollback and packs its state into one byte snapshot. The snapshot
 * holds the rules' saved state followed by the raw bytes of a Counters record. restore accepts
 * only a snapshot of exactly that combined size, so the layout in save and the size check in
 * restore must change together. Each tick runs the rules on both players' controls, and once the
 * rules report the end, ticks only advance the counter.
 */
#include "netplay/online_state.h"

#include "controls/controls.h"
#include "feed/happenings_out.h"
#include "netplay/online_rules.h"
#include "pictures/canvas.h"
#include "recorder/game_digest.h"
#include "recorder/recorder.h"
#include "rules/rules_state.h"
#include "rules/step.h"

#include <cstring>

namespace {

// The network game's own counters, after the rules' state in a snapshot.
struct Counters {
  std::uint32_t tick;
  int countdown;
  std::uint32_t ended_at;
  int card_ticks_left;
  ResultFollower result;
};

}  // namespace

OnlineGame::OnlineGame(std::uint32_t seed, bool record)
    : ruleset_(network_rules(ball[0]->w, ball[0]->h)) {
  start_online_rules(seed);
  result_.result.how = PlayedAs::online;
  running = true;
  if (record) record_online_game_start();
  start_game(ruleset_);
  apply_happenings();
}

OnlineGame::~OnlineGame() { leave_day_card(); }

void OnlineGame::save(std::vector<std::uint8_t> *snapshot) {
  save_rules_state(snapshot);
  const Counters counters{tick_, countdown_, ended_at_, card_ticks_left, result_};
  const auto *bytes = reinterpret_cast<const std::uint8_t *>(&counters);
  snapshot->insert(snapshot->end(), bytes, bytes + sizeof counters);
}

void OnlineGame::restore(const std::vector<std::uint8_t> &snapshot) {
  // A snapshot of any other size is ignored, leaving the current state untouched.
  if (snapshot.size() != rules_state_size() + sizeof(Counters)) return;
  rules_.assign(snapshot.begin(), snapshot.begin() + rules_state_size());
  restore_rules_state(rules_);
  Counters counters;
  // memcpy avoids reading Counters at an offset that may not be aligned for it.
  std::memcpy(&counters, snapshot.data() + rules_state_size(), sizeof counters);
  tick_ = counters.tick;
  countdown_ = counters.countdown;
  ended_at_ = counters.ended_at;
  card_ticks_left = counters.card_ticks_left;
  result_ = counters.result;
}

void OnlineGame::run_tick(ControlSet both, bool again) {
  if (ended_at_ != none) {
    ++tick_;
    return;
  }
  if (online_beat_due(tick_)) beat();
  controls = both;
  const bool goes_on = tick(ruleset_, both, countdown_);
  // A replayed tick's happenings were already applied when it first ran.
  if (again)
    drop_happenings();
  else
    apply_happenings();
  if (tick_ == fault_at_) score += fault_change_;
  result_.note_tick(running, day, score, false);
  // A game ending on tick 500 gives ended_at_ 500 and tick_ 501.
  if (!goes_on) ended_at_ = tick_;
  ++tick_;
}

TickSums OnlineGame::sums() {
  return {rules_state_checksum(), replay_state_checksum(replay_version)};
}

bool OnlineGame::ended(std::uint32_t *at) const {
  if (ended_at_ == none) return false;
  *at = ended_at_;
  return true;
}

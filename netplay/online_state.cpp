#include "netplay/online_state.h"

#include "game/days.h"
#include "game/pacing.h"
#include "game/rules_state.h"
#include "game/state.h"
#include "netplay/online_rules.h"
#include "replay/game_digest.h"
#include "replay/recorder.h"
#include "sound/samples.h"

#include <cstring>

namespace {

// The network game's own counters, after the rules' state in a snapshot.
struct Counters {
  std::uint32_t tick;
  int countdown;
  std::uint32_t ended_at;
  int card_ticks_left;
};

// Where a tick played again draws: never shown.
BITMAP *scratch_picture = nullptr;

void play_nothing(SAMPLE *, int, int, int, int) {}

// A tick played again draws into the scratch picture and plays nothing,
// for as long as it lives.
class Unseen {
 public:
  Unseen() : shown_(buffer), player_(sample_player) {
    if (scratch_picture == nullptr) scratch_picture = create_bitmap(field_width, field_height);
    buffer = scratch_picture;
    sample_player = play_nothing;
  }
  ~Unseen() {
    buffer = shown_;
    sample_player = player_;
  }
  Unseen(const Unseen &) = delete;
  Unseen &operator=(const Unseen &) = delete;

 private:
  BITMAP *shown_;
  SamplePlayer player_;
};

}  // namespace

OnlineGame::OnlineGame(std::uint32_t seed, bool record) : card_before_(day_card) {
  online_rules = true;
  start_online_rules(seed);
  day_card = online_day_card;
  running = true;
  if (record) record_online_game_start();
  change_day();
}

OnlineGame::~OnlineGame() {
  online_rules = false;
  day_card = card_before_;
  card_ticks_left = 0;
}

void OnlineGame::save(std::vector<std::uint8_t> *snapshot) {
  save_rules_state(snapshot);
  const Counters counters{tick_, countdown_, ended_at_, card_ticks_left};
  const auto *bytes = reinterpret_cast<const std::uint8_t *>(&counters);
  snapshot->insert(snapshot->end(), bytes, bytes + sizeof counters);
}

void OnlineGame::restore(const std::vector<std::uint8_t> &snapshot) {
  if (snapshot.size() != rules_state_size() + sizeof(Counters)) return;
  rules_.assign(snapshot.begin(), snapshot.begin() + rules_state_size());
  restore_rules_state(rules_);
  Counters counters;
  std::memcpy(&counters, snapshot.data() + rules_state_size(), sizeof counters);
  tick_ = counters.tick;
  countdown_ = counters.countdown;
  ended_at_ = counters.ended_at;
  card_ticks_left = counters.card_ticks_left;
}

void OnlineGame::run_tick(ControlSet both, bool again) {
  if (ended_at_ != none) {
    ++tick_;
    return;
  }
  if (online_beat_due(tick_)) beat();
  controls = both;
  bool goes_on;
  if (again) {
    const Unseen unseen;
    goes_on = run_online_tick(countdown_);
  } else {
    goes_on = run_online_tick(countdown_);
  }
  if (tick_ == fault_at_) score += fault_change_;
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

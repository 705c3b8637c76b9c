// One machine's side of a network game, a step at a time: what arrived from
// the other machine, the ticks due on this machine's controls through the
// rollback, the agreed pause and leave, the exchange of checksums, the
// recording of confirmed ticks, and what to send. No call blocks, sleeps or
// draws; run_online_game calls step once per frame, tests call it with
// their own clock and link.
#pragma once

#include "netplay/input_delay.h"
#include "netplay/link.h"
#include "netplay/messages.h"
#include "netplay/online_state.h"
#include "netplay/rejoin.h"
#include "rollback/rollback.h"
#include "rules/rules_state.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

struct OnlineSetup {
  bool host = true;        // the host picks the seed, sends the start and steers magnet 1
  std::uint32_t seed = 0;  // the host's: the game's random start
  std::uint32_t game = 1;  // the game's number on this connection, the same on both
  int input_delay = default_input_delay;
  bool record = true;  // record the confirmed game (record_online_game_start)
  // The partner's steering of a magnet (0 or 1) for the tick about to run,
  // from the game's state now; F2 hands this machine's magnet to it. None:
  // F2 does nothing.
  PlayerInput (*partner)(int magnet) = nullptr;
  // The input delay adapts to the network (input_delay.h): the host picks
  // it and both change at the tick it names. Off: it stays input_delay.
  bool adapt_delay = false;
  // Say on stdout when the game begins ("Game N began") and ends ("Game N
  // ended after T ticks"), for a terminal and for scripts.
  bool tell = false;
};

// How a network game ended.
enum class OnlineEnd {
  playing,     // not yet
  game_over,   // the countdown after a game over ran out
  left,        // this player left (ESC, or the program is asked to stop)
  other_left,  // the other player left
  desync,      // the machines' checksums differ: desync_tick() says where
  lost,        // the connection is gone
};

// Packets taken in one step at most: a flood waits for the next steps.
constexpr int most_packets_per_step = 256;

// Ticks a step runs at most, however many are due: a machine that fell
// behind catches up over several frames (the lead evens it out).
constexpr int most_ticks_per_step = 4;

// Ticks due and not yet run (a stall of the machine, or a wait for the
// other's keys) are owed and played at most_ticks_per_step a step until the
// game is back on the clock, as at one keyboard; no more than two seconds'
// worth are kept. An agreed pause owes nothing.
constexpr int most_ticks_owed = 120;

// Ticks of waiting for the other player before the screen says so (0.75 s).
constexpr int ticks_before_waiting_shown = 45;

// The machines compare a checksum four times a second: one folded from
// the checksums of the 15 confirmed ticks up to a tick whose number + 1 is
// a multiple of ticks_per_sum, sent with that tick, the latest
// sums_per_message of them in each sums message (each goes out that many
// times). When one differs, both machines send each other the checksums of
// its 15 ticks and name the first that differs.
constexpr int ticks_per_sum = 15;
constexpr int sums_per_message = 4;
// Confirmed ticks whose checksums are kept for that.
constexpr int tick_sums_kept = 256;
// Steps a machine that found a desync waits for the other's checksums
// before it ends the game naming the checksum's last tick (a second).
constexpr int desync_wait_steps = 60;
// Once both know the first differing tick, each sends the other its rules'
// state after it, so that each report names the variables that differ; a
// machine waits this many steps for the other's before it ends the game
// without (half a second).
constexpr int desync_state_wait_steps = 30;

// The checksum of the ticks_per_sum confirmed ticks ending at `last`, from
// their rules checksums (FNV-1a over the words).
std::uint32_t folded_sum(const std::uint32_t *tick_sums, std::size_t count);

// What this machine's player did in a step, besides steering.
struct LocalActions {
  ControlSet held = 0;      // the controls held now (steering, pause, quit)
  bool focus_lost = false;  // the window lost the focus: a pause
  bool stop = false;        // the program is asked to stop: leave at once
  // When set, the steering of each tick run, by the tick it steers (a
  // test's script); else that of held, for every tick of the step.
  std::function<PlayerInput(std::uint32_t tick)> steering_for;
  // F2 pressed: the partner takes this machine's magnet, or hands it back.
  bool partner_key = false;
};

class OnlinePeer {
 public:
  OnlinePeer(Link &link, const OnlineSetup &setup);
  ~OnlinePeer();
  OnlinePeer(const OnlinePeer &) = delete;
  OnlinePeer &operator=(const OnlinePeer &) = delete;

  // One pass: takes in what arrived, runs up to ticks_due ticks (at most
  // most_ticks_per_step) on the local player's controls, sends. Returns
  // false once the game has ended (end() says how; the game's state is then
  // the last confirmed tick's, and its recording is finished).
  bool step(int ticks_due, const LocalActions &actions);

  OnlineEnd end() const { return end_; }
  bool started() const { return game_ != nullptr; }
  // The tick whose checksums differed, after OnlineEnd::desync: the first
  // that differed when both machines' checksums met, and this machine's
  // and the other's checksum of it (the same when they never met).
  std::uint32_t desync_tick() const { return desync_tick_; }
  std::uint32_t desync_sum_here() const { return desync_sums_[0]; }
  std::uint32_t desync_sum_there() const { return desync_sums_[1]; }
  // After OnlineEnd::desync: the variables of the rules' state that differ
  // after desync_tick(), this machine's value first; whether the two
  // states were compared at all (the other's came, this one's was kept).
  const std::vector<RulesDifference> &desync_differences() const { return differences_; }
  bool desync_states_compared() const { return states_compared_; }
  // True while the game stands still in an agreed pause, or while the host
  // waits for a joiner whose connection dropped to come back.
  bool paused() const;
  // Host: waiting for the joiner to come back now.
  bool awaiting_return() const { return returning_; }
  // How many times the game was taken up again after a player came back,
  // and the tick it was last taken up at.
  int rejoins() const { return rejoins_; }
  std::uint32_t rejoined_at() const { return rejoined_at_; }
  // The line to show over the picture now, "" for none: waiting for the
  // other player, who paused, who left, a desync.
  std::string status_line() const;
  // A short line to show once (a notice), "" for none: the partner took or
  // handed back a magnet, here or on the other machine. Forgets it.
  std::string take_notice();
  // Whether the partner steers the magnet of player (0 or 1) now.
  bool partner_steers(int player) const { return partner_[player == 0 ? 0 : 1]; }
  // The input delay's changes so far: the tick each took effect at, and the
  // delay from it on.
  struct DelayChange {
    std::uint32_t tick;
    int delay;
  };
  const std::vector<DelayChange> &delay_changes() const { return delay_changes_; }

  // For the tests and the benchmarks; null before the start.
  RollbackSession *session() { return session_.get(); }
  OnlineGame *game() { return game_.get(); }
  // Ticks confirmed and recorded so far.
  std::uint32_t recorded_ticks() const { return recorded_end_; }
  // Bytes sent so far.
  long bytes_sent() const { return bytes_sent_; }
  // The longest the game stood still while it should have run (a stall of
  // the machine, a wait for the other's keys), in milliseconds of the
  // ticks that fell due meanwhile; agreed pauses left out.
  int longest_stall_ms() const { return longest_stall_ticks_ * 1000 / 60; }

 private:
  struct Hold {
    std::uint32_t tick;
    std::uint8_t who;
  };

  void begin(std::uint32_t seed);
  void take_in();
  bool play_out_leave();
  bool can_wait_for_return() const;
  void wait_for_return(int ticks_due, const LocalActions &actions);
  void let_back_in();
  void take_rejoin(const RejoinMessage &message);
  void restart_at(std::uint32_t tick);
  void take(const Message &message);
  void take_sums(const Message &message);
  void act(const LocalActions &actions);
  void run_ticks(int ticks_due, const LocalActions &actions);
  void settle_hold();
  void confirm();
  void check_sum(std::uint32_t tick, std::uint32_t theirs);
  std::uint32_t my_fold(std::uint32_t last) const;
  void found_desync(std::uint32_t last);
  void take_desync(const Message &message);
  void settle_desync();
  void end_in_desync();
  void send_state(Delivery inputs_delivery = Delivery::unreliable);
  void send(const Message &message, Delivery delivery);
  void finish(OnlineEnd how);
  bool valid_agreed_tick(std::uint32_t tick) const;

  Link &link_;
  OnlineSetup setup_;
  int me_, other_;
  std::unique_ptr<OnlineGame> game_;
  std::unique_ptr<RollbackSession> session_;
  OnlineEnd end_ = OnlineEnd::playing;
  ControlSet last_held_ = 0;

  std::vector<Hold> pauses_;  // agreed pauses not yet gone on from
  static constexpr std::uint32_t none = 0xffffffffu;
  std::uint32_t leave_at_ = none;
  std::uint8_t leaver_ = 0;
  std::uint32_t their_ack_ = 0;          // the other machine knows my inputs before this
  std::uint32_t their_latest_tick_ = 0;  // the latest tick they said they were at
  std::uint32_t recorded_end_ = 0;       // confirmed ticks recorded and compared
  std::uint32_t desync_tick_ = 0;
  int waiting_ticks_ = 0;  // ticks due in a row that waited for the other player
  int owed_ticks_ = 0;     // ticks due and not yet run

  // Their checksums of ticks not yet confirmed here.
  std::vector<ConfirmedSum> their_sums_;
  // This machine's rules checksum of each confirmed tick, by tick.
  std::vector<std::uint32_t> my_tick_sums_;
  std::uint32_t sums_sent_to_ = 0;  // checksums sent cover the ticks before this
  // A desync found: the last tick of the first checksum known to differ,
  // the other machine's checksums of its ticks when they came, and the
  // steps waited for them.
  std::uint32_t desync_at_ = none;
  std::uint32_t desync_hold_ = none;
  Message their_desync_;
  bool their_desync_known_ = false;
  int desync_waited_ = 0;
  std::uint32_t desync_sums_[2] = {0, 0};
  // The first differing tick decided; the rules' state after it here and
  // there (once it came), and the steps waited for it.
  bool desync_decided_ = false;
  std::vector<std::uint8_t> my_state_, their_state_;
  std::uint32_t their_state_tick_ = none;
  int state_waited_ = 0;
  std::vector<RulesDifference> differences_;
  bool states_compared_ = false;
  long bytes_sent_ = 0;
  bool partner_[2] = {false, false};
  std::string notice_;
  DelayPlanner delay_planner_;
  DelayChange delay_due_{none, 0};  // a change agreed and not yet made
  std::vector<DelayChange> delay_changes_;
  void plan_delay();
  void change_delay_when_due();

  // Both players' controls of every confirmed tick: what a joiner that
  // comes back plays again.
  std::vector<ControlSet> history_;
  std::uint32_t joins_ = 0;  // the link's joins() the peer played with
  bool returning_ = false;   // host: the joiner dropped; waiting for it
  int return_waited_ = 0;    // ticks waited so far
  int rejoins_ = 0;
  int due_since_tick_ = 0;  // ticks due since a tick last ran
  int longest_stall_ticks_ = 0;
  std::uint32_t rejoined_at_ = 0;
};

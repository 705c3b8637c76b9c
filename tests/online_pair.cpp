/*
 * Drives two OnlinePeers over one MemoryWire in one process, restoring each side's saved game
 * state before its step and saving it after, because the rules' state is shared process-wide. tick
 * moves the wire's clock and steps each playing side once, or banks a stalled tick into that
 * side's next step. tick_one builds a side's controls from the scripted steering of the tick its
 * input will steer. kill_joiner and restart_joiner replace side 1's peer around a cut and a
 * reconnect. straight_run_checksum plays the same script in a single game with no wire.
 */
#include "online_pair.h"

#include "netplay/online_state.h"
#include "rules/rules_state.h"

namespace {

// Sixty ticks move the wire's clock 960 ms rather than 1000, so scripted delays count slightly
// more ticks than real time would.
constexpr int ms_per_tick = 16;  // near enough 1000 / 60 for a wire's clock
// A stretch is shortest_hold plus base % hold_spread ticks, so 5 to 40.
constexpr std::uint32_t shortest_hold = 5, hold_spread = 36;

// Alternate xor-shifts and multiplies spread every input bit over the output, so neighbouring
// seeds or stretch numbers give unrelated values.
std::uint32_t mix(std::uint32_t x) {
  x ^= x >> 16;
  x *= 0x7feb352du;
  x ^= x >> 15;
  x *= 0x846ca68bu;
  x ^= x >> 16;
  return x;
}

}  // namespace

PlayerInput scripted_steering(int side, std::uint32_t tick, unsigned seed) {
  // Stretches of varying length: the stretch a tick is in, found by
  // walking from the start in steps of the stretch lengths.
  const std::uint32_t base = mix(seed * 2654435761u + static_cast<std::uint32_t>(side));
  // base depends only on seed and side, so one stretch length holds for the whole run: base % 36
  // == 7 gives 12-tick stretches, ticks 0 to 11 in stretch 0 and 12 to 23 in stretch 1.
  const std::uint32_t stretch_length = shortest_hold + base % hold_spread;
  const std::uint32_t stretch = tick / stretch_length;
  // The same side, tick and seed always give the same input, which is what lets
  // straight_run_checksum replay it.
  return static_cast<PlayerInput>(mix(base ^ (stretch * 40503u)) % (largest_input + 1));
}

// Only the two steering bits map, each to player 1's control; zero steering gives no controls.
ControlSet held_for(PlayerInput steering) {
  ControlSet held = 0;
  if (steering & up_left_input) held |= control_bit(control_p1_up_left);
  if (steering & down_right_input) held |= control_bit(control_p1_down_right);
  return held;
}

OnlinePair::OnlinePair(const WireScript &there, const WireScript &back, std::uint32_t seed,
                       unsigned steering_seed, int record_side, int input_delay,
                       PlayerInput (*partner)(int magnet), bool adapt_delay)
    : wire_(there, back), game_seed_(seed), steering_seed_(steering_seed), delay_(input_delay) {
  for (int side = 0; side < 2; ++side) {
    OnlineSetup setup;
    setup.host = side == 0;
    setup.seed = seed;
    setup.input_delay = input_delay;
    setup.record = side == record_side;
    setup.partner = partner;
    setup.adapt_delay = adapt_delay;
    peers_[side] = std::make_unique<OnlinePeer>(wire_.end(side), setup);
    // Saved before the other side is built, so each side keeps its own starting state.
    if (peers_[side]->game()) {
      peers_[side]->game()->save(&states_[side]);
      saved_[side] = true;
    }
  }
}

// Each peer is destroyed with its own state in place.
OnlinePair::~OnlinePair() {
  for (int side = 0; side < 2; ++side) {
    show(side);
    peers_[side].reset();
  }
}

void OnlinePair::show(int side) {
  if (saved_[side]) peers_[side]->game()->restore(states_[side]);
}

bool OnlinePair::tick(ControlSet extra_host, ControlSet extra_joiner) {
  wire_.advance_ms(ms_per_tick);
  bool any = false;
  for (int side = 0; side < 2; ++side) {
    if (peers_[side]->end() != OnlineEnd::playing) continue;
    any = true;
    // A stalled side still counts as playing; after a 3-tick stall, due_ is 4 at its next step (1
    // plus 3).
    if (stalled_[side] > 0) {
      --stalled_[side];
      ++due_[side];
      continue;
    }
    tick_one(side, side == 0 ? extra_host : extra_joiner);
  }
  return any;
}

void OnlinePair::tick_one(int side, ControlSet extra) {
  OnlinePeer &peer = *peers_[side];
  // Repeated here because tests may call tick_one directly.
  if (peer.end() != OnlineEnd::playing) return;
  show(side);
  if (before_step) before_step(side, peer);
  LocalActions actions;
  if (RollbackSession *session = peer.session()) {
    // Input pressed now steers a later tick: session tick 10 with delay 2 reads the script for
    // tick 12.
    const std::uint32_t steered =
        session->tick() + static_cast<std::uint32_t>(session->input_delay());
    actions.held = held_for(scripted_steering(side, steered, steering_seed_));
  }
  // A step that runs several ticks steers each by the script.
  actions.steering_for = [this, side](std::uint32_t tick) {
    return scripted_steering(side, tick, steering_seed_);
  };
  actions.held |= extra;
  actions.partner_key = partner_key_[side];
  // The partner key is pressed for one step only.
  partner_key_[side] = false;
  peer.step(due_[side], actions);
  // The step consumed every banked tick.
  due_[side] = 1;
  // Adds 1 for each step that found the picture paused.
  paused_steps_[side] += peer.paused();
  if (peer.game()) {
    peer.game()->save(&states_[side]);
    saved_[side] = true;
  }
}

void OnlinePair::kill_joiner() {
  wire_.cut();
  // Its game goes with it (in its own state); a stand-in that ended at
  // once takes its place until it is started again.
  show(1);
  peers_[1].reset();
  OnlineSetup setup;
  setup.host = false;
  setup.seed = game_seed_;
  setup.input_delay = delay_;
  setup.record = false;
  peers_[1] = std::make_unique<OnlinePeer>(wire_.end(1), setup);
  peers_[1]->step(0, {});  // ends at once on the cut wire
  saved_[1] = false;
}

void OnlinePair::restart_joiner(bool record) {
  // Reconnected first, so the new peer starts on a whole, empty wire.
  wire_.reconnect();
  OnlineSetup setup;
  setup.host = false;
  setup.seed = game_seed_;
  setup.input_delay = delay_;
  setup.record = record;
  peers_[1] = std::make_unique<OnlinePeer>(wire_.end(1), setup);
  saved_[1] = false;
  // Any stall or banked ticks from the old machine are dropped.
  due_[1] = 1;
  stalled_[1] = 0;
}

// Counts only ticks on which some side still played; a most of 0 runs none.
int OnlinePair::run_until_both_end(int most) {
  int ticks = 0;
  while (ticks < most && tick()) ++ticks;
  return ticks;
}

std::uint32_t straight_run_checksum(std::uint32_t seed, unsigned steering_seed, int input_delay,
                                    std::uint32_t ticks) {
  return straight_run_checksum(
      seed,
      [steering_seed](int side, std::uint32_t tick) {
        return scripted_steering(side, tick, steering_seed);
      },
      input_delay, ticks);
}

// Ticks before the delay get input 0 for both sides, since no input was chosen for them: with
// delay 1, tick 0 is empty and tick t then takes steering(side, t).
std::uint32_t straight_run_checksum(std::uint32_t seed,
                                    const std::function<PlayerInput(int, std::uint32_t)> &steering,
                                    int input_delay, std::uint32_t ticks) {
  OnlineGame game(seed, false);
  const auto delay = static_cast<std::uint32_t>(input_delay);
  for (std::uint32_t t = 0; t < ticks; ++t) {
    const PlayerInput first = t < delay ? 0 : steering(0, t);
    const PlayerInput second = t < delay ? 0 : steering(1, t);
    game.run_tick(both_players(first, second), false);
  }
  // Reads the process-wide rules state, which now holds this game.
  return rules_state_checksum();
}

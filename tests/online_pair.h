// Both machines of a network game in one process, over a MemoryWire: each
// side's game state is put in place before its step and saved after it,
// as the rules' state is process-wide. Each side steers by a script of the
// tick its input steers, so that a straight run on the same inputs can be
// compared with what the two machines agreed.
#pragma once

#include "memory_link.h"
#include "netplay/online_peer.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

// A side's steering for a tick: held for stretches of 5 to 40 ticks,
// different for each side and seed.
PlayerInput scripted_steering(int side, std::uint32_t tick, unsigned seed);

// Controls of a keyboard holding one player's steering.
ControlSet held_for(PlayerInput steering);

class OnlinePair {
 public:
  // Side 0 hosts. record_side: the side whose game is recorded (the
  // recorder holds one game at a time), -1 for none.
  OnlinePair(const WireScript &there, const WireScript &back, std::uint32_t seed,
             unsigned steering_seed, int record_side = -1, int input_delay = 1,
             PlayerInput (*partner)(int magnet) = nullptr, bool adapt_delay = false);
  ~OnlinePair();

  // One 60th of a second: the wire's clock moves on, and each side that
  // has not ended steps once with its scripted steering plus `extra`
  // controls (pause, quit). Returns false once both sides have ended.
  bool tick(ControlSet extra_host = 0, ControlSet extra_joiner = 0);
  // One more step of one side alone, as a clock running fast gives it.
  void tick_one(int side, ControlSet extra = 0);
  // Ticks until both end or `most` ticks have passed; returns the ticks.
  int run_until_both_end(int most);
  // The joiner's machine dies at once (kill -9): it takes no more steps,
  // sends nothing more, and the wire is cut.
  void kill_joiner();
  // The joiner is started again with the same code: a new machine on a
  // whole wire, recorded when record is set.
  void restart_joiner(bool record = false);
  // The side's machine stalls (starved of the processor) for the next
  // `ticks` ticks: it takes no step, then its next step is given every
  // tick that fell due meanwhile, as the game's clock gives it.
  void stall(int side, int ticks) { stalled_[side] = ticks; }
  // The side's next step has F2 pressed.
  void press_partner_key(int side) { partner_key_[side] = true; }

  OnlinePeer &peer(int side) { return *peers_[side]; }
  MemoryWire &wire() { return wire_; }
  // Puts a side's state in place (to read its rules' state).
  void show(int side);
  // How many times a side's step found the picture paused.
  int paused_steps(int side) const { return paused_steps_[side]; }
  int input_delay() const { return delay_; }

  // Calls before each side's step (to inject packets, to plant faults).
  std::function<void(int side, OnlinePeer &peer)> before_step;

 private:
  MemoryWire wire_;
  std::unique_ptr<OnlinePeer> peers_[2];
  std::uint32_t game_seed_ = 0;
  std::vector<std::uint8_t> states_[2];
  bool saved_[2] = {false, false};
  int paused_steps_[2] = {0, 0};
  int stalled_[2] = {0, 0};
  int due_[2] = {1, 1};  // ticks due at the side's next step
  bool partner_key_[2] = {false, false};
  unsigned steering_seed_;
  int delay_;
};

// The rules' checksum after `ticks` ticks of a game started with seed and
// played in one run on the scripted steering of both sides (none before
// the input delay).
std::uint32_t straight_run_checksum(std::uint32_t seed, unsigned steering_seed, int input_delay,
                                    std::uint32_t ticks);
// The same with each side's steering of each tick from steering(side, tick).
std::uint32_t straight_run_checksum(std::uint32_t seed,
                                    const std::function<PlayerInput(int, std::uint32_t)> &steering,
                                    int input_delay, std::uint32_t ticks);

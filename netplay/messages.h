// What the two machines of a network game say to each other, as bytes.
// Every packet begins with the version and the kind, then the number of the
// game it belongs to, so that a packet of another version or of an earlier
// game on the same connection is refused. Numbers are varints (unsigned
// LEB128, at most 5 bytes) but for checksums (4 bytes, little-endian), the
// lead, and the ack and sender's tick of inputs (zigzag varints, those two
// as distances from the first input's tick); inputs go as runs, a byte a
// run. Decoding trusts no count and no length: a
// packet that is short, long, of another version or out of bounds anywhere
// is refused whole.
#pragma once

#include "netplay/link.h"
#include "rollback/rollback.h"

#include <cstdint>
#include <vector>

constexpr std::uint8_t message_version = 3;

// Bounds a packet must keep.
constexpr int most_inputs_per_message = 64;  // redundant inputs: a second of loss
constexpr int most_sums_per_message = 16;
constexpr std::uint32_t largest_tick = 1u << 30;         // about 207 days of play
constexpr int largest_lead = 1000;                       // ticks either way
constexpr std::uint32_t largest_state_bytes = 1u << 16;  // a rules' state: about 6 KB

enum class MessageKind : std::uint8_t {
  inputs = 1,  // unreliable: the sender's inputs from `tick` on, its ack and lead
  sums = 2,    // unreliable: checksums of the sender's confirmed ticks
  start = 3,   // reliable, host to joiner: a game starts with this seed
  pause = 4,   // reliable: `who` paused, taking effect at `tick`
  resume = 5,  // reliable: `who` goes on from the pause at `tick`
  leave = 6,   // reliable: `who` leaves; the game ends before `tick`
  desync = 7,  // reliable: the checksum that ends at `tick` differs; the
               // sender's checksums of each of its ticks
  rejoin = 8,  // reliable, host to a joiner come back: the game so far
               // (netplay/rejoin.h has its own encoding)
  // reliable: `who`'s magnet is steered by the partner (`on`) or by its
  // player again, from the sender's inputs of `tick` on
  partner = 10,
  // reliable: the sender's rules' state (save_rules_state) after `tick`,
  // the first whose checksums differed
  desync_state = 11,
  // reliable, host to joiner: both machines' input delay becomes `delay`
  // from `tick` on
  input_delay = 12,
};

struct ConfirmedSum {
  std::uint32_t tick;
  std::uint32_t sum;  // rules_state_checksum after the tick
};

struct Message {
  MessageKind kind = MessageKind::inputs;
  std::uint32_t game = 0;  // the game's number on this connection
  // inputs: the first input's tick; pause, resume, leave: the agreed tick;
  // desync: the last tick of the checksum that differed.
  std::uint32_t tick = 0;
  std::vector<PlayerInput> inputs;  // inputs: one a tick from `tick` on
  std::uint32_t ack = 0;            // inputs: the receiver's inputs are known before this tick
  std::uint32_t sender_tick = 0;    // inputs: the tick the sender runs next
  int lead = 0;                     // inputs: ticks the sender runs ahead of the receiver
  std::vector<ConfirmedSum> sums;   // sums, desync
  std::uint32_t seed = 0;           // start
  std::uint8_t who = 0;             // pause, resume, leave, partner: the player, 0 or 1
  bool on = false;                  // partner: the partner steers
  std::vector<std::uint8_t> state;  // desync_state
  int delay = 0;                    // input_delay: 0 ... max_input_delay
};

// The packet for a message. A message out of the bounds above is clipped
// to them (counts) or clamped (lead).
Packet encode_message(const Message &message);

// Reads a packet into *message; false, with *message unspecified, for any
// packet that encode_message cannot have made.
bool decode_message(const Packet &packet, Message *message);

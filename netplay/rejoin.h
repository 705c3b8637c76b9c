// A player whose connection dropped comes back into the running game: the
// host lets the machine that joins again with the same code in, and sends it
// the game as both stood at the last tick they agreed: its seed, both
// players' controls of every tick before it, and the state there. The new
// joiner plays those ticks again at once (recording them, so that its replay
// holds the whole game as the host's does), finds the same state or calls
// it a desync, and both go on from that tick.
#pragma once

#include "controls/controls.h"
#include "netplay/link.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// How long a host waits for its joiner to come back, in ticks (30 s).
constexpr int rejoin_wait_ticks = 30 * 60;

// The longest game a player can come back into, in ticks (four hours):
// its controls are a byte a tick once read.
constexpr std::uint32_t largest_rejoin_tick = 4 * 60 * 60 * 60;

// The largest state a rejoin carries (a network game's is about 6 KB).
constexpr std::size_t largest_rejoin_state = 1u << 16;

struct RejoinMessage {
  std::uint32_t game = 0;            // the game's number on the connection
  std::uint32_t tick = 0;            // the last agreed tick: play goes on from it
  std::uint32_t seed = 0;            // the game's random start, as its start said
  std::vector<ControlSet> controls;  // both players' controls of each tick before `tick`
  std::vector<std::uint8_t> state;   // the game's state before `tick` (OnlineGame::save)
};

// The packet: the version, MessageKind::rejoin and the game's number, as
// every game packet begins; the tick, the seed, the controls as runs (a byte
// of controls and the run's length), the state's length and bytes.
Packet encode_rejoin(const RejoinMessage &message);

// False, with *message unspecified, for any packet encode_rejoin cannot have
// made: another kind or version, runs that do not add up to the tick,
// controls beyond both players' steering, a game longer than
// largest_rejoin_tick, a state too long, bytes left over.
bool decode_rejoin(const Packet &packet, RejoinMessage *message);

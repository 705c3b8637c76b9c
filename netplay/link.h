// The connection to the other player's machine, as the network game sees it:
// packets to and from one peer. The real one runs over UDP (ENet); tests put
// a scripted one in its place.
#pragma once

#include <cstdint>
#include <vector>

using Packet = std::vector<std::uint8_t>;

// How a packet travels.
enum class Delivery {
  unreliable,  // may be lost, late or out of order: inputs and checksums
  reliable,    // arrives once and in order among the reliable ones: start, pause, leave
};

// One peer's connection. Used by the main thread only; no call blocks.
class Link {
 public:
  virtual ~Link() = default;
  // Queues a packet for the peer. Called by the network game each frame.
  virtual void send(const Packet &packet, Delivery delivery) = 0;
  // Sends what is queued and takes in what arrived. Called once per frame
  // (and while waiting) before receive.
  virtual void service() = 0;
  // The next packet from the peer into *packet; false when none is waiting.
  virtual bool receive(Packet *packet) = 0;
  // False once the peer is gone (disconnected, or silent for too long).
  virtual bool connected() const = 0;
  // The round trip to the peer in milliseconds, as last measured.
  virtual int round_trip_ms() const = 0;
  // Of the packets sent to the peer lately, the share lost on the way, in
  // percent, as far as this end can tell; 0 when it cannot.
  virtual int lost_percent() const { return 0; }
  // How many peers were let in so far: it changes when another machine
  // takes the peer's place (a player who dropped, come back).
  virtual std::uint32_t joins() const { return 1; }
  // Host: after the peer was lost, lets the next machine with the right
  // code in. Called by the network game while it waits for a player to
  // come back.
  virtual void wait_again() {}
};

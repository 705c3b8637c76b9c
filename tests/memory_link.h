// Two Links in one process for the network game's tests and benchmarks:
// what one sends the other receives after a scripted delay, jitter, loss
// and reordering, on a clock the test moves. Reliable packets are never
// lost and arrive in order, as ENet's do.
#pragma once

#include "netplay/link.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <random>
#include <vector>

// How a direction of the wire behaves.
struct WireScript {
  int delay_ms = 0;   // one way
  int jitter_ms = 0;  // plus 0 ... jitter_ms, at random: later packets may overtake
  double loss = 0;    // chance an unreliable packet is lost
  unsigned seed = 1;
};

class MemoryWire;

// One end of the wire.
class MemoryLink : public Link {
 public:
  MemoryLink(MemoryWire &wire, int side) : wire_(wire), side_(side) {}
  void send(const Packet &packet, Delivery delivery) override;
  void service() override {}
  bool receive(Packet *packet) override;
  bool connected() const override;
  int round_trip_ms() const override;
  // The unreliable packets this end sent that the wire lost, in percent.
  int lost_percent() const override;
  std::uint32_t joins() const override;

  // Puts a packet straight into this end's arrivals, as if the peer sent it.
  void inject(const Packet &packet);
  long bytes_sent() const { return bytes_sent_; }
  // What these packets would cost on the wire: those sent at one moment go
  // in one UDP datagram, as ENet sends what a frame queued, with its IP,
  // UDP and ENet headers, and each packet with ENet's command header.
  long wire_bytes_sent() const {
    return bytes_sent_ + packets_ * enet_command_bytes + datagrams_ * datagram_header_bytes;
  }
  static constexpr int enet_command_bytes = 8;      // an unsequenced send
  static constexpr int datagram_header_bytes = 32;  // IPv4 20, UDP 8, ENet 4

 private:
  MemoryWire &wire_;
  int side_;
  long bytes_sent_ = 0;
  long packets_ = 0, datagrams_ = 0;
  long last_send_ms_ = -1;
  long unreliable_sent_ = 0, unreliable_lost_ = 0;
};

class MemoryWire {
 public:
  MemoryWire(const WireScript &there, const WireScript &back);
  MemoryLink &end(int side) { return *ends_[side]; }
  // Moves the clock on; packets due by then can be received.
  void advance_ms(int ms) { now_ms_ += ms; }
  long now_ms() const { return now_ms_; }
  // Cuts the wire: both ends are no longer connected.
  void cut() { cut_ = true; }
  // Side `side` says goodbye, as a link closes: it sends nothing more, and
  // both ends are no longer connected once what it sent before has
  // arrived (the goodbye comes after it, in the same service).
  void hang_up(int side);
  // A new machine takes side 1's place (the joiner started again): the
  // wire is whole again, empty, and both ends' joins() count one more.
  void reconnect();
  // When set, a packet from side `from` for which it returns true is lost.
  std::function<bool(int from, const Packet &packet)> lose;

 private:
  friend class MemoryLink;
  struct InFlight {
    long due_ms;
    std::uint64_t order;
    Packet packet;
  };
  // False when the packet was lost on the way.
  bool carry(int from, const Packet &packet, Delivery delivery);
  bool take(int to, Packet *packet);

  WireScript scripts_[2];
  std::mt19937 random_[2];
  std::vector<InFlight> flying_[2];  // towards side i
  long last_reliable_due_[2] = {0, 0};
  std::uint64_t order_ = 0;
  long now_ms_ = 0;
  bool cut_ = false;
  long hang_up_at_ms_ = -1;
  std::uint32_t joins_ = 1;  // when a goodbye ends the connection, -1 for none
  std::unique_ptr<MemoryLink> ends_[2];
};

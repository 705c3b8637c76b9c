// A worse network than the real one, for trying the game over the Internet
// at home: this machine's outgoing game packets wait in a queue for a lag
// with some jitter, and unreliable ones are dropped at a rate, as the
// fake-lag settings of the big engines do. The draws come from a generator
// of its own, never from the rules' one.
#pragma once

#include "netplay/link.h"

#include <cstdint>
#include <deque>
#include <random>

// What --net-lag, --net-jitter and --net-loss ask for; all 0 is the real
// network as it is.
struct NetConditions {
  int lag_ms = 0;        // added to every packet's way out
  int jitter_ms = 0;     // each packet's lag differs by up to this, either way
  int loss_percent = 0;  // share of unreliable packets dropped
};

// Until a reliable packet "lost" by the simulation is sent again, as ENet
// resends one that is not acknowledged: twice the lag and this much.
constexpr int simulated_resend_ms = 30;
// A reliable packet is sent after at most this many simulated losses, so
// that even --net-loss 100 lets the start and the leaving through.
constexpr int most_simulated_resends = 8;

// A packet waiting to go out.
struct Outgoing {
  Packet packet;
  Delivery delivery = Delivery::unreliable;
  std::uint32_t due_ms = 0;  // on the clock push was given
};

// The queue of packets on their simulated way out. Used by the main thread
// only.
class OutgoingQueue {
 public:
  OutgoingQueue(NetConditions conditions, std::uint32_t seed);

  // A packet sent at now_ms (any millisecond clock): dropped, or queued to
  // go out at now_ms plus its lag. Reliable ones are never dropped, only
  // held longer, and keep their order.
  void push(const Packet &packet, Delivery delivery, std::uint32_t now_ms);

  // The next packet due by now_ms into *out, earliest first; false when
  // none is due.
  bool pop_due(std::uint32_t now_ms, Outgoing *out);

  // Packets dropped so far, for tests.
  int dropped() const { return dropped_; }
  bool empty() const { return queue_.empty(); }
  void clear() { queue_.clear(); }

 private:
  int draw_lag();
  bool draw_loss();

  NetConditions conditions_;
  std::mt19937 random_;
  std::deque<Outgoing> queue_;  // kept in order of due_ms
  std::uint32_t last_reliable_due_ = 0;
  bool any_reliable_ = false;
  int dropped_ = 0;
};

/*
 * Simulates, in memory, a network wire between two ends, each a MemoryLink over the same
 * MemoryWire. A send goes through carry, which uses the receiving side's script and seeded
 * generator to decide loss and the due time, then queues the packet for that side. take hands over
 * the earliest packet due by now_ms_, with ties broken by send order. cut_, hang_up_at_ms_ and the
 * lose hook are shared by both ends, and reconnect resets them all.
 */
#include "memory_link.h"

#include <algorithm>

// Each script and generator is indexed by the receiving side: "there" governs packets to side 1,
// "back" packets to side 0. Seeding each one makes a run repeatable.
MemoryWire::MemoryWire(const WireScript &there, const WireScript &back)
    : scripts_{back, there}, random_{std::mt19937(back.seed), std::mt19937(there.seed)} {
  ends_[0] = std::make_unique<MemoryLink>(*this, 0);
  ends_[1] = std::make_unique<MemoryLink>(*this, 1);
}

bool MemoryWire::carry(int from, const Packet &packet, Delivery delivery) {
  const int to = 1 - from;
  const WireScript &script = scripts_[to];
  std::mt19937 &random = random_[to];
  // The loss draw is made for reliable packets too, so the random sequence does not depend on the
  // delivery kind.
  const bool lost = std::uniform_real_distribution<double>(0, 1)(random) < script.loss;
  if (delivery == Delivery::unreliable && lost) return false;
  long due = now_ms_ + script.delay_ms;
  if (script.jitter_ms > 0) due += std::uniform_int_distribution<int>(0, script.jitter_ms)(random);
  if (delivery == Delivery::reliable) {
    // In order among the reliable ones, and late by a resend when "lost".
    if (lost) due += 2 * script.delay_ms + 1;
    // Clamping to the last reliable due time keeps reliable packets in send order, even when
    // jitter would reorder them.
    due = std::max(due, last_reliable_due_[to]);
    last_reliable_due_[to] = due;
  }
  flying_[to].push_back({due, order_++, packet});
  return true;
}

// Scans every queued packet, since the queue is unordered. Returns false when nothing is due yet.
bool MemoryWire::take(int to, Packet *packet) {
  std::vector<InFlight> &flying = flying_[to];
  auto first = flying.end();
  for (auto it = flying.begin(); it != flying.end(); ++it) {
    if (it->due_ms > now_ms_) continue;
    if (first == flying.end() || it->due_ms < first->due_ms ||
        (it->due_ms == first->due_ms && it->order < first->order))
      first = it;
  }
  if (first == flying.end()) return false;
  *packet = std::move(first->packet);
  flying.erase(first);
  return true;
}

void MemoryLink::send(const Packet &packet, Delivery delivery) {
  bytes_sent_ += static_cast<long>(packet.size());
  ++packets_;
  // Sends made in the same millisecond count as one datagram.
  if (wire_.now_ms_ != last_send_ms_) ++datagrams_;
  last_send_ms_ = wire_.now_ms_;
  if (delivery == Delivery::unreliable) ++unreliable_sent_;
  // A lose hook or a cut wire drops the packet before carry, so no random draw is used.
  const bool lost = (wire_.lose && wire_.lose(side_, packet)) || wire_.cut_ ||
                    !wire_.carry(side_, packet, delivery);
  if (lost && delivery == Delivery::unreliable) ++unreliable_lost_;
}

int MemoryLink::lost_percent() const {
  // Integer percent: 3 lost of 40 sent gives 7.
  return unreliable_sent_ > 0 ? static_cast<int>(unreliable_lost_ * 100 / unreliable_sent_) : 0;
}

bool MemoryLink::receive(Packet *packet) { return wire_.take(side_, packet); }

bool MemoryLink::connected() const {
  return !wire_.cut_ && (wire_.hang_up_at_ms_ < 0 || wire_.now_ms_ < wire_.hang_up_at_ms_);
}

std::uint32_t MemoryLink::joins() const { return wire_.joins_; }

// Packets still in flight are dropped. Reliable ordering restarts from now, and the join count
// goes up.
void MemoryWire::reconnect() {
  cut_ = false;
  hang_up_at_ms_ = -1;
  lose = nullptr;
  flying_[0].clear();
  flying_[1].clear();
  last_reliable_due_[0] = last_reliable_due_[1] = now_ms_;
  ++joins_;
}

// The link stays up until the last packet this side sent has arrived, then reads as disconnected.
void MemoryWire::hang_up(int side) {
  long last_due = now_ms_;
  for (const InFlight &packet : flying_[1 - side]) last_due = std::max(last_due, packet.due_ms);
  hang_up_at_ms_ = last_due;
  // Nothing sent after the goodbye goes out; the other side's packets to
  // it are of no more use.
  flying_[side].clear();
  // Anything sent from the hanging-up side afterwards is dropped; the earlier hook still applies
  // to the other side.
  lose = [side, previous = lose](int from, const Packet &packet) {
    return from == side || (previous && previous(from, packet));
  };
}

int MemoryLink::round_trip_ms() const {
  // Both delays plus the mean jitter of each direction, e.g. 30 + 30 + (10 + 20) / 2 = 75.
  return wire_.scripts_[0].delay_ms + wire_.scripts_[1].delay_ms +
         (wire_.scripts_[0].jitter_ms + wire_.scripts_[1].jitter_ms) / 2;
}

void MemoryLink::inject(const Packet &packet) {
  // Queues a packet due now to this end, skipping the loss and delay rules.
  wire_.flying_[side_].push_back({wire_.now_ms_, wire_.order_++, packet});
}

/*
 * Simulates a worse outgoing network. push draws each packet's lag; unreliable packets may also be
 * dropped, while reliable ones gain one resend delay per simulated loss and never go out before an
 * earlier reliable one. Packets are inserted in due-time order, so pop_due only needs to check the
 * front.
 */
#include "netplay/fake_network.h"

#include <algorithm>

namespace {

constexpr int percent = 100;

}  // namespace

OutgoingQueue::OutgoingQueue(NetConditions conditions, std::uint32_t seed)
    : conditions_(conditions), random_(seed) {}

int OutgoingQueue::draw_lag() {
  if (conditions_.jitter_ms == 0) return conditions_.lag_ms;
  std::uniform_int_distribution<int> jitter(-conditions_.jitter_ms, conditions_.jitter_ms);
  // Negative lags clamp to 0: with lag 10 and jitter 30, a draw of -20 gives 0, not -10.
  return std::max(0, conditions_.lag_ms + jitter(random_));
}

bool OutgoingQueue::draw_loss() {
  if (conditions_.loss_percent == 0) return false;
  std::uniform_int_distribution<int> roll(0, percent - 1);
  return roll(random_) < conditions_.loss_percent;
}

void OutgoingQueue::push(const Packet &packet, Delivery delivery, std::uint32_t now_ms) {
  std::uint32_t due = now_ms + static_cast<std::uint32_t>(draw_lag());
  if (delivery == Delivery::unreliable) {
    if (draw_loss()) {
      ++dropped_;
      return;
    }
  } else {
    // Each simulated loss costs one resend; the order among reliable
    // packets stays as sent, as ENet keeps it.
    for (int resend = 0; resend < most_simulated_resends && draw_loss(); ++resend)
      due += static_cast<std::uint32_t>(2 * conditions_.lag_ms + simulated_resend_ms);
    // If an earlier reliable packet is due at 150 and this one draws 120, this one is held to 150
    // so it still goes out second.
    if (any_reliable_) due = std::max(due, last_reliable_due_);
    last_reliable_due_ = due;
    any_reliable_ = true;
  }
  // After every packet due no later: equal times keep the order of sending.
  const auto at = std::upper_bound(queue_.begin(), queue_.end(), due,
                                   [](std::uint32_t t, const Outgoing &o) { return t < o.due_ms; });
  queue_.insert(at, Outgoing{packet, delivery, due});
}

bool OutgoingQueue::pop_due(std::uint32_t now_ms, Outgoing *out) {
  // The queue is sorted by due_ms, so a front not yet due means none is.
  if (queue_.empty() || queue_.front().due_ms > now_ms) return false;
  *out = std::move(queue_.front());
  queue_.pop_front();
  return true;
}

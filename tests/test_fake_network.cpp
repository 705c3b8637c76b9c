// The simulated network: lag, jitter and loss of this machine's outgoing
// packets, on a clock the test holds, and over real loopback UDP.
#include "netplay/enet_link.h"
#include "netplay/fake_network.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int packets = 10000;
// Long enough for any packet of these tests to come out of the queue.
constexpr int drain_ms = 5000;

// A packet's trip through the queue: when it was pushed and popped.
struct Trip {
  int sent_ms;
  int out_ms;
};

// Pushes one packet at each millisecond 0 ... packets-1, numbered in its
// bytes, and pops them as the clock goes on.
std::vector<Trip> run_queue(NetConditions conditions, Delivery delivery, std::uint32_t seed,
                            int *dropped = nullptr) {
  OutgoingQueue queue(conditions, seed);
  std::vector<Trip> trips;
  for (int t = 0; t < packets + drain_ms; ++t) {
    if (t < packets)
      queue.push({static_cast<std::uint8_t>(t & 0xff), static_cast<std::uint8_t>(t >> 8)}, delivery,
                 static_cast<std::uint32_t>(t));
    Outgoing out;
    while (queue.pop_due(static_cast<std::uint32_t>(t), &out)) {
      EXPECT_EQ(out.delivery, delivery);
      trips.push_back({out.packet[0] | out.packet[1] << 8, t});
    }
  }
  EXPECT_TRUE(queue.empty());
  if (dropped) *dropped = queue.dropped();
  return trips;
}

TEST(FakeNetworkTest, NoConditionsLetsEveryPacketOutAtOnce) {
  int dropped = -1;
  const std::vector<Trip> trips = run_queue({}, Delivery::unreliable, 1, &dropped);
  ASSERT_EQ(trips.size(), static_cast<std::size_t>(packets));
  EXPECT_EQ(dropped, 0);
  for (const Trip &trip : trips) ASSERT_EQ(trip.out_ms, trip.sent_ms);
}

TEST(FakeNetworkTest, LagAndJitterDelayEachPacketWithinTheirBounds) {
  for (const Delivery delivery : {Delivery::unreliable, Delivery::reliable}) {
    const std::vector<Trip> trips = run_queue({50, 10, 0}, delivery, 3);
    ASSERT_EQ(trips.size(), static_cast<std::size_t>(packets));
    int shortest = drain_ms, longest = 0;
    double total = 0;
    bool reordered = false;
    for (std::size_t i = 0; i < trips.size(); ++i) {
      const int delay = trips[i].out_ms - trips[i].sent_ms;
      shortest = std::min(shortest, delay);
      longest = std::max(longest, delay);
      total += delay;
      if (i > 0 && trips[i].sent_ms < trips[i - 1].sent_ms) reordered = true;
    }
    // Reliable packets wait for those sent before them, so only their
    // shortest delay is bound by the jitter.
    EXPECT_GE(shortest, 40);
    if (delivery == Delivery::unreliable) {
      EXPECT_LE(shortest, 42) << "the jitter reaches down";
      EXPECT_LE(longest, 60);
      EXPECT_GE(longest, 58) << "the jitter reaches up";
      EXPECT_NEAR(total / packets, 50, 1);
      EXPECT_TRUE(reordered) << "jitter lets unreliable packets overtake";
    } else {
      EXPECT_FALSE(reordered) << "reliable packets keep their order";
      EXPECT_LE(longest, 60);
    }
  }
}

TEST(FakeNetworkTest, LossDropsItsShareOfUnreliablePacketsAndDelaysReliableOnes) {
  // 3 % of 10000: 300 expected, 17 one standard deviation; the bounds are
  // six of them either way, and the seed is fixed.
  int dropped = 0;
  std::vector<Trip> trips = run_queue({0, 0, 3}, Delivery::unreliable, 11, &dropped);
  EXPECT_GE(dropped, 200);
  EXPECT_LE(dropped, 400);
  EXPECT_EQ(trips.size() + static_cast<std::size_t>(dropped), static_cast<std::size_t>(packets));

  // The same seed drops the same packets; another seed others.
  int again = 0, other = 0;
  EXPECT_EQ(run_queue({0, 0, 3}, Delivery::unreliable, 11, &again).size(), trips.size());
  EXPECT_EQ(again, dropped);
  run_queue({0, 0, 3}, Delivery::unreliable, 12, &other);
  EXPECT_NE(other, dropped);

  // Reliable packets all arrive, once and in order; those "lost" come a
  // resend later.
  trips = run_queue({20, 0, 30}, Delivery::reliable, 5, &dropped);
  ASSERT_EQ(trips.size(), static_cast<std::size_t>(packets));
  EXPECT_EQ(dropped, 0);
  int resent = 0;
  for (std::size_t i = 0; i < trips.size(); ++i) {
    ASSERT_EQ(trips[i].sent_ms, static_cast<int>(i));
    const int delay = trips[i].out_ms - trips[i].sent_ms;
    ASSERT_GE(delay, 20);
    if (delay >= 20 + 2 * 20 + simulated_resend_ms) ++resent;
  }
  EXPECT_GT(resent, packets / 10);
}

// Over real loopback UDP: a host whose packets take a simulated lag and a
// loss, and a joiner that counts and times them.
class FakeNetworkLinkTest : public ::testing::Test {
 protected:
  void connect(NetConditions host_conditions) {
    LinkSetup setup;
    setup.credentials = {"1.0", "ACEF", 1, 0};
    setup.seed = 99;
    std::string error;
    LinkSetup host_setup = setup;
    host_setup.conditions = host_conditions;
    host = EnetLink::host(0, host_setup, &error);
    ASSERT_TRUE(host) << error;
    joiner = EnetLink::join("127.0.0.1", host->port(), setup, &error);
    ASSERT_TRUE(joiner) << error;
    const auto start = Clock::now();
    while (!(host->connected() && joiner->connected()) && Clock::now() - start < wait_bound) {
      step();
    }
    ASSERT_TRUE(host->connected() && joiner->connected());
  }
  void step() {
    host->service();
    joiner->service();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // Milliseconds from a reliable packet's send to its arrival.
  int one_trip_ms() {
    Packet p;
    while (joiner->receive(&p)) {
    }
    const auto start = Clock::now();
    host->send({42}, Delivery::reliable);
    while (Clock::now() - start < wait_bound) {
      step();
      if (joiner->receive(&p)) break;
    }
    return static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
  }

  static constexpr auto wait_bound = std::chrono::seconds(5);
  std::unique_ptr<EnetLink> host, joiner;
};

TEST_F(FakeNetworkLinkTest, SimulatedLagDelaysThePacketsAndShowsInTheRoundTrip) {
  connect({150, 0, 0});
  for (int i = 0; i < 3; ++i) {
    const int took = one_trip_ms();
    EXPECT_GE(took, 150);
    EXPECT_LT(took, 150 + 1000);
  }
  EXPECT_GE(host->round_trip_ms(), 150);
  EXPECT_GE(joiner->round_trip_ms(), 150) << "the host's lag is told in the handshake";
}

TEST_F(FakeNetworkLinkTest, WithoutSimulationPacketsComeAtOnce) {
  connect({});
  for (int i = 0; i < 3; ++i) EXPECT_LT(one_trip_ms(), 100);
  EXPECT_LT(host->round_trip_ms(), 100);
}

TEST_F(FakeNetworkLinkTest, SimulatedLossDropsItsShareOfUnreliablePacketsOnly) {
  connect({0, 0, 20});
  constexpr int sent = 400;
  int unreliable = 0, reliable = 0;
  for (int i = 0; i < sent; ++i) {
    host->send({0}, Delivery::unreliable);
    host->send({1}, Delivery::reliable);
    step();
  }
  const auto start = Clock::now();
  while (reliable < sent && Clock::now() - start < wait_bound) {
    step();
    Packet p;
    while (joiner->receive(&p)) ++(p[0] ? reliable : unreliable);
  }
  EXPECT_EQ(reliable, sent);
  // 80 % of 400: 320 expected, 8 one standard deviation.
  EXPECT_GE(unreliable, 280);
  EXPECT_LE(unreliable, 360);
  EXPECT_EQ(unreliable + host->simulated_drops(), sent) << "loopback itself loses nothing";
}

}  // namespace

// The network game's link over real UDP on 127.0.0.1, two ENet ends in one
// process: the handshake's refusals, strangers, the simulated network and a
// silent peer. Every wait is a bounded loop.
#include "netplay/enet_link.h"
#include "netplay/fake_network.h"
#include "netplay/game_numbers.h"

#include <enet/enet.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Generous bounds: loopback answers in well under a millisecond.
constexpr int handshake_bound_ms = 5000;
constexpr int short_silence_ms = 300;

Credentials good_credentials() {
  return Credentials{"1.0", "ACEF", 0x1234abcd, 0x0123456789abcdefull, 0};
}

LinkSetup setup_with(Credentials credentials, NetConditions conditions = {}) {
  LinkSetup setup;
  setup.credentials = credentials;
  setup.conditions = conditions;
  setup.seed = 7;
  return setup;
}

int elapsed_ms(Clock::time_point since) {
  return static_cast<int>(
      std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count());
}

// Services every link (and runs extra, when given) until done() or ms pass;
// true when done() came.
bool pump(const std::vector<EnetLink *> &links, const std::function<bool()> &done, int ms,
          const std::function<void()> &extra = {}, int every_ms = 1) {
  const auto start = Clock::now();
  while (elapsed_ms(start) < ms) {
    for (EnetLink *link : links) link->service();
    if (extra) extra();
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(every_ms));
  }
  return false;
}

// A screen beat: the title screen services its link once a frame.
constexpr int frame_ms = 16;

std::vector<std::string> notices(EnetLink &link) {
  std::vector<std::string> lines;
  std::string line;
  while (link.take_notice(&line)) lines.push_back(line);
  return lines;
}

class LinkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    host = EnetLink::host(0, host_setup(), &error);
    ASSERT_TRUE(host) << error;
    ASSERT_GT(host->port(), 0);
  }
  virtual LinkSetup host_setup() { return setup_with(good_credentials()); }

  std::unique_ptr<EnetLink> join(const LinkSetup &setup) {
    std::string error;
    auto link = EnetLink::join("127.0.0.1", host->port(), setup, &error);
    EXPECT_TRUE(link) << error;
    return link;
  }

  // A joiner with the right credentials, connected on both ends.
  std::unique_ptr<EnetLink> join_well(LinkSetup setup) {
    auto joiner = join(setup);
    if (!joiner) return nullptr;
    EXPECT_TRUE(pump(
        {host.get(), joiner.get()}, [&] { return host->connected() && joiner->connected(); },
        handshake_bound_ms));
    return joiner;
  }

  std::unique_ptr<EnetLink> host;
};

TEST_F(LinkTest, WrongCodeVersionOrPicturesAreRefusedOnBothSidesAndTheHostKeepsWaiting) {
  struct Case {
    const char *what;
    std::function<void(Credentials &)> spoil;
    std::string reason;
  };
  const std::vector<Case> cases = {
      {"code", [](Credentials &c) { c.code = "ACEH"; }, "wrong code"},
      {"version", [](Credentials &c) { c.version = "1.1"; },
       "another version of the game (1.1 joining 1.0)"},
      {"pictures", [](Credentials &c) { c.pictures ^= 1; }, "other pictures"},
      // The top half too: the whole identity goes over the wire.
      {"rules", [](Credentials &c) { c.rules ^= 1ull << 40; }, reason_other_rules},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Credentials wrong = good_credentials();
    c.spoil(wrong);
    auto joiner = join(setup_with(wrong));
    ASSERT_TRUE(joiner);
    // The host's line comes with the refusal it sent, or within a second
    // of the one before.
    std::vector<std::string> host_lines;
    ASSERT_TRUE(pump(
        {host.get(), joiner.get()},
        [&] {
          for (const std::string &line : notices(*host)) host_lines.push_back(line);
          return joiner->state() == LinkState::refused && !host_lines.empty();
        },
        handshake_bound_ms));
    ASSERT_EQ(host_lines.size(), 1u);
    EXPECT_TRUE(host_lines[0].starts_with("refused a join from 127.0.0.1:")) << host_lines[0];
    EXPECT_TRUE(host_lines[0].ends_with(": " + c.reason)) << host_lines[0];
    EXPECT_EQ(notices(*joiner), std::vector<std::string>{"refused by the host: " + c.reason});
    EXPECT_EQ(host->state(), LinkState::waiting);
    EXPECT_FALSE(host->connected());
    EXPECT_FALSE(joiner->connected());
  }
  // Still waiting: the right code, version and pictures get in.
  auto joiner = join_well(setup_with(good_credentials()));
  ASSERT_TRUE(joiner);
  EXPECT_EQ(host->state(), LinkState::connected);
  EXPECT_TRUE(notices(*host).empty());
  EXPECT_TRUE(notices(*joiner).empty());

  // Game packets go both ways, reliable and not.
  host->send({1, 2, 3}, Delivery::reliable);
  joiner->send({4, 5}, Delivery::unreliable);
  std::vector<Packet> at_host, at_joiner;
  ASSERT_TRUE(pump(
      {host.get(), joiner.get()},
      [&] {
        Packet p;
        while (host->receive(&p)) at_host.push_back(p);
        while (joiner->receive(&p)) at_joiner.push_back(p);
        return !at_host.empty() && !at_joiner.empty();
      },
      handshake_bound_ms));
  EXPECT_EQ(at_host, std::vector<Packet>{Packet({4, 5})});
  EXPECT_EQ(at_joiner, std::vector<Packet>{Packet({1, 2, 3})});
}

// A stranger on the game's port: a bare ENet client that sends game
// packets on both channels as soon as it is let onto the wire.
class Stranger {
 public:
  explicit Stranger(int port) {
    host_ = enet_host_create(nullptr, 1, 3, 0, 0);
    ENetAddress address;
    enet_address_set_host_ip(&address, "127.0.0.1");
    address.port = static_cast<enet_uint16>(port);
    peer_ = enet_host_connect(host_, &address, 3, 0);
  }
  ~Stranger() { enet_host_destroy(host_); }
  // Services, and sends one packet on each game channel while connected.
  void step() {
    ENetEvent event;
    while (enet_host_service(host_, &event, 0) > 0) {
      if (event.type == ENET_EVENT_TYPE_CONNECT) connected_ = true;
      if (event.type == ENET_EVENT_TYPE_DISCONNECT) disconnected_ = true;
      if (event.type == ENET_EVENT_TYPE_RECEIVE) enet_packet_destroy(event.packet);
    }
    if (!connected_ || disconnected_) return;
    const std::uint8_t bytes[] = {0xee, 0xee, 0xee};
    enet_peer_send(peer_, 0, enet_packet_create(bytes, sizeof bytes, ENET_PACKET_FLAG_UNSEQUENCED));
    enet_peer_send(peer_, 1, enet_packet_create(bytes, sizeof bytes, ENET_PACKET_FLAG_RELIABLE));
    ++sent_;
    enet_host_flush(host_);
  }
  bool disconnected() const { return disconnected_; }
  int sent() const { return sent_; }

 private:
  ENetHost *host_;
  ENetPeer *peer_;
  bool connected_ = false, disconnected_ = false;
  int sent_ = 0;
};

TEST_F(LinkTest, AStrangersPacketsAreNotReadOnceTheGameRuns) {
  // One stranger is on the wire before the joiner and never says hello;
  // ENet keeps it connected, and it sends game packets all along.
  Stranger early(host->port());
  ASSERT_TRUE(pump(
      {host.get()}, [&] { return early.sent() > 0; }, handshake_bound_ms, [&] { early.step(); }));
  auto joiner = join(setup_with(good_credentials()));
  ASSERT_TRUE(joiner);
  ASSERT_TRUE(pump(
      {host.get(), joiner.get()}, [&] { return host->connected() && joiner->connected(); },
      handshake_bound_ms, [&] { early.step(); }));
  // Another knocks once the game runs, and sends as soon as it is let in.
  Stranger late(host->port());
  std::vector<Packet> at_host;
  int sent_by_joiner = 0;
  const auto step = [&] {
    early.step();
    late.step();
    joiner->send({static_cast<std::uint8_t>(sent_by_joiner++ % 100)}, Delivery::reliable);
    Packet p;
    while (host->receive(&p)) at_host.push_back(p);
  };
  ASSERT_TRUE(pump(
      {host.get(), joiner.get()}, [&] { return late.disconnected(); }, handshake_bound_ms, step));
  // Let whatever is on its way arrive.
  pump(
      {host.get(), joiner.get()}, [] { return false; }, 200, step);
  EXPECT_GT(early.sent(), 10) << "the early stranger sent all along";
  EXPECT_FALSE(early.disconnected());
  const std::vector<std::string> lines = notices(*host);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_TRUE(lines[0].ends_with(std::string(": ") + reason_game_full)) << lines[0];
  EXPECT_TRUE(host->connected());
  EXPECT_TRUE(joiner->connected());
  ASSERT_GT(at_host.size(), 10u);
  for (std::size_t i = 0; i < at_host.size(); ++i) {
    ASSERT_EQ(at_host[i].size(), 1u) << "a stranger's packet was read, at " << i;
    EXPECT_EQ(at_host[i][0], i % 100) << "the joiner's packets, each once and in order";
  }
}

TEST_F(LinkTest, ASilentPeerIsReportedLostAfterTheSilenceAndNotBefore) {
  std::string error;
  LinkSetup quick = setup_with(good_credentials());
  quick.silence_ms = short_silence_ms;
  host = EnetLink::host(0, quick, &error);
  ASSERT_TRUE(host) << error;
  auto joiner = join_well(quick);
  ASSERT_TRUE(joiner);
  // Both serviced: pings keep them connected for many silences. The joiner
  // sends a packet each step, as a game sends its inputs, so that the host
  // heard it last just before it fell silent.
  EXPECT_FALSE(pump(
      {host.get(), joiner.get()}, [&] { return !host->connected(); }, 4 * short_silence_ms,
      [&] { joiner->send({1}, Delivery::unreliable); }));
  ASSERT_TRUE(joiner->connected());
  // The joiner falls silent (as a machine that froze or lost its cable).
  notices(*host);
  const auto start = Clock::now();
  ASSERT_TRUE(pump(
      {host.get()}, [&] { return !host->connected(); }, 10 * short_silence_ms));
  const int took = elapsed_ms(start);
  EXPECT_GE(took, short_silence_ms - short_silence_ms / 10);
  EXPECT_EQ(host->state(), LinkState::lost);
  const std::vector<std::string> lines = notices(*host);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_TRUE(lines[0].starts_with("connection lost: nothing heard")) << lines[0];
  EXPECT_EQ(default_silence_ms, 5000) << "the game's own silence";
}

// The game's own silence, end to end: a joiner gone quiet is named lost
// five seconds after it was last heard, not before, and long before ten.
TEST_F(LinkTest, ASilentPeerIsReportedLostWithinTheGamesOwnSilence) {
  auto joiner = join_well(setup_with(good_credentials()));
  ASSERT_TRUE(joiner);
  EXPECT_FALSE(pump(
      {host.get(), joiner.get()}, [&] { return !host->connected(); }, 300,
      [&] { joiner->send({1}, Delivery::unreliable); }));
  ASSERT_TRUE(joiner->connected());
  notices(*host);
  const auto start = Clock::now();
  // Ten seconds, the bound a loss must come well within, and a little more.
  constexpr int too_late_ms = 2 * default_silence_ms;
  ASSERT_TRUE(pump(
      {host.get()}, [&] { return !host->connected(); }, too_late_ms + 2000));
  const int took = elapsed_ms(start);
  EXPECT_GE(took, default_silence_ms - default_silence_ms / 10);
  // Generous for a busy machine, and still short of twice the silence.
  EXPECT_LT(took, too_late_ms - default_silence_ms / 5) << "the loss was named late";
  EXPECT_EQ(host->state(), LinkState::lost);
}

TEST_F(LinkTest, APeerThatLeavesIsLostAtOnceAndTheHostCanWaitAgain) {
  auto joiner = join_well(setup_with(good_credentials()));
  ASSERT_TRUE(joiner);
  joiner.reset();
  ASSERT_TRUE(pump(
      {host.get()}, [&] { return !host->connected(); }, 1000));
  EXPECT_EQ(notices(*host), std::vector<std::string>{"the other player left"});
  host->wait_again();
  EXPECT_EQ(host->state(), LinkState::waiting);
  ASSERT_TRUE(join_well(setup_with(good_credentials())));
}

TEST_F(LinkTest, HalfOpenPeersAreDroppedAndTheRealJoinerGetsInAtOnce) {
  // More strangers than a small room holds, none saying hello.
  std::vector<std::unique_ptr<Stranger>> strangers;
  for (int i = 0; i < 6; ++i) strangers.push_back(std::make_unique<Stranger>(host->port()));
  const auto step_all = [&] {
    for (auto &stranger : strangers) stranger->step();
  };
  ASSERT_TRUE(pump(
      {host.get()},
      [&] {
        for (auto &stranger : strangers)
          if (stranger->sent() == 0) return false;
        return true;
      },
      handshake_bound_ms, step_all));
  const auto start = Clock::now();
  auto joiner = join(setup_with(good_credentials()));
  ASSERT_TRUE(joiner);
  ASSERT_TRUE(pump(
      {host.get(), joiner.get()}, [&] { return host->connected() && joiner->connected(); }, 1500,
      step_all))
      << "the real joiner waited behind the strangers";
  // The strangers go a few seconds after they came, and the game stays.
  ASSERT_TRUE(pump(
      {host.get(), joiner.get()},
      [&] {
        for (auto &stranger : strangers)
          if (!stranger->disconnected()) return false;
        return true;
      },
      handshake_bound_ms + 5000, step_all));
  EXPECT_GE(elapsed_ms(start), handshake_bound_ms / 2);
  EXPECT_TRUE(host->connected());
  EXPECT_TRUE(joiner->connected());
}

TEST_F(LinkTest, ABurstOfWrongCodesIsAnsweredAndToldAtMostALineASecond) {
  constexpr int burst = 200;
  Credentials wrong = good_credentials();
  wrong.code = "ZZZZ";
  std::vector<std::unique_ptr<EnetLink>> links;
  std::vector<EnetLink *> all = {host.get()};
  for (int i = 0; i < burst; ++i) {
    links.push_back(join(setup_with(wrong)));
    ASSERT_TRUE(links.back());
    all.push_back(links.back().get());
  }
  // The real joiner comes in the thick of it.
  auto joiner = join(setup_with(good_credentials()));
  ASSERT_TRUE(joiner);
  all.push_back(joiner.get());
  std::vector<std::pair<int, std::string>> lines;  // when, what
  int told = 0;
  const auto start = Clock::now();
  int joined_after = -1;
  const auto read_lines = [&] {
    for (const std::string &line : notices(*host)) {
      lines.push_back({elapsed_ms(start), line});
      int count = 1;
      if (!line.starts_with("refused a join from ") &&
          std::sscanf(line.c_str(), "refused %d joins, the last from", &count) != 1)
        ADD_FAILURE() << line;
      EXPECT_TRUE(line.ends_with(": wrong code")) << line;
      told += count;
    }
    if (joined_after < 0 && joiner->connected()) joined_after = elapsed_ms(start);
  };
  ASSERT_TRUE(pump(
      all,
      [&] {
        for (const auto &link : links)
          if (link->state() != LinkState::refused) return false;
        return told == burst && joined_after >= 0;
      },
      30000, read_lines))
      << told << " told";
  EXPECT_LE(joined_after, 3000);
  for (std::size_t i = 1; i < lines.size(); ++i)
    EXPECT_GE(lines[i].first - lines[i - 1].first, refusal_report_ms - 50) << lines[i].second;
  EXPECT_TRUE(host->connected());
}

TEST_F(LinkTest, ThirtyPercentLossBothWaysOnTheTitleKeepsTheConnection) {
  // A whole silence's worth of losses, many times over: nothing but the
  // link's own traffic flows, as on the title screen.
  LinkSetup lossy = setup_with(good_credentials());
  lossy.arrival_loss_percent = 30;
  std::string error;
  host = EnetLink::host(0, lossy, &error);
  ASSERT_TRUE(host) << error;
  auto joiner = join_well(lossy);
  ASSERT_TRUE(joiner);
  const int stretch_ms = 4 * default_silence_ms;
  EXPECT_FALSE(pump(
      {host.get(), joiner.get()}, [&] { return !host->connected() || !joiner->connected(); },
      stretch_ms, {}, frame_ms))
      << notices(*host).size() << " lines at the host";
}

// A joiner of its own make: the right hello, then an end without the
// game's goodbye, as a network library that gave up on the host ends it.
class BareJoiner {
 public:
  explicit BareJoiner(int port) {
    host_ = enet_host_create(nullptr, 1, 3, 0, 0);
    ENetAddress address;
    enet_address_set_host_ip(&address, "127.0.0.1");
    address.port = static_cast<enet_uint16>(port);
    peer_ = enet_host_connect(host_, &address, 3, 0);
  }
  ~BareJoiner() { enet_host_destroy(host_); }
  void step() {
    ENetEvent event;
    while (enet_host_service(host_, &event, 0) > 0) {
      if (event.type == ENET_EVENT_TYPE_CONNECT) {
        HandshakeMessage hello;
        hello.credentials = good_credentials();
        const Packet bytes = encode_handshake(hello);
        enet_peer_send(peer_, 2,
                       enet_packet_create(bytes.data(), bytes.size(), ENET_PACKET_FLAG_RELIABLE));
      }
      if (event.type == ENET_EVENT_TYPE_RECEIVE) enet_packet_destroy(event.packet);
    }
    enet_host_flush(host_);
  }
  void end_without_goodbye() {
    enet_peer_disconnect(peer_, 0);
    enet_host_flush(host_);
  }

 private:
  ENetHost *host_;
  ENetPeer *peer_;
};

TEST_F(LinkTest, AGoodbyeIsALeaveAndASilenceOrAnyOtherEndALostConnection) {
  struct Case {
    const char *what;
    int goes;  // 0: closes, 1: crashes, 2: ends without the goodbye
    std::string line;
  };
  const std::vector<Case> cases = {
      {"closed", 0, "the other player left"},
      {"crashed", 1, "connection lost: nothing heard from the other player for 1 s"},
      {"ended otherwise", 2, "connection lost: the other player stopped answering"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    LinkSetup quick = setup_with(good_credentials());
    quick.silence_ms = short_silence_ms;
    std::string error;
    host = EnetLink::host(0, quick, &error);
    ASSERT_TRUE(host) << error;
    std::unique_ptr<EnetLink> joiner;
    std::unique_ptr<BareJoiner> bare;
    if (c.goes == 2) {
      bare = std::make_unique<BareJoiner>(host->port());
      ASSERT_TRUE(pump(
          {host.get()}, [&] { return host->connected(); }, handshake_bound_ms,
          [&] { bare->step(); }));
      bare->end_without_goodbye();
    } else {
      joiner = join_well(quick);
      ASSERT_TRUE(joiner);
      // A crash says nothing: the joiner is never serviced again.
      if (c.goes == 0) joiner->close();
    }
    ASSERT_TRUE(pump(
        {host.get()}, [&] { return !host->connected(); }, 10 * short_silence_ms,
        [&] {
          if (bare) bare->step();
        }));
    EXPECT_EQ(notices(*host), std::vector<std::string>{c.line});
  }
}

// The leaver's last inputs go just before its goodbye; the other machine,
// serviced only after both came, must still read them (they let it end at
// the agreed tick).
TEST_F(LinkTest, WhatWasSentBeforeAGoodbyeIsStillRead) {
  auto joiner = join_well(setup_with(good_credentials()));
  ASSERT_TRUE(joiner);
  constexpr int sent = 20;
  for (int i = 0; i < sent; ++i)
    host->send({static_cast<std::uint8_t>(i)}, i % 2 ? Delivery::reliable : Delivery::unreliable);
  // The host closes as a leaving game does (in a thread of its own here,
  // as on a machine of its own), while the joiner goes on a frame at a time.
  std::thread closing([&] { host->close(); });
  const bool ended = pump(
      {joiner.get()}, [&] { return !joiner->connected(); }, handshake_bound_ms, {}, frame_ms);
  closing.join();
  ASSERT_TRUE(ended);
  EXPECT_EQ(notices(*joiner), std::vector<std::string>{"the other player left"});
  std::vector<int> got;
  for (Packet p; joiner->receive(&p);) got.push_back(p.empty() ? -1 : p[0]);
  EXPECT_EQ(got.size(), static_cast<std::size_t>(sent)) << "packets read after the goodbye";
}

// A player whose machine died starts the game again with the same code:
// the host lets it take the silent one's place at once (no waiting out the
// silence), and counts it as a new join; while the second player is alive,
// the same code is refused as ever.
TEST_F(LinkTest, AJoinerStartedAgainTakesTheSilentOnesPlace) {
  for (const bool crashed : {false, true}) {
    SCOPED_TRACE(crashed ? "the first crashed" : "the first is alive");
    std::string error;
    host = EnetLink::host(0, host_setup(), &error);
    ASSERT_TRUE(host) << error;
    auto first = join_well(setup_with(good_credentials()));
    ASSERT_TRUE(first);
    notices(*host);
    const std::uint32_t joins = host->joins();
    // A crashed machine is never serviced again; it is started again as
    // soon as a process can be (a tenth of a second), before the host
    // could take it for gone.
    std::vector<EnetLink *> alive = {host.get()};
    if (!crashed) alive.push_back(first.get());
    if (crashed) {
      ASSERT_TRUE(pump(
          alive, [&] { return host->peer_quiet(knock_silence_ms); }, handshake_bound_ms));
      EXPECT_FALSE(host->peer_quiet());
    }
    auto again = join(setup_with(good_credentials()));
    ASSERT_TRUE(again);
    alive.push_back(again.get());
    ASSERT_TRUE(pump(
        alive, [&] { return again->connected() || again->state() == LinkState::refused; },
        handshake_bound_ms));
    if (crashed) {
      EXPECT_TRUE(again->connected());
      EXPECT_TRUE(host->connected());
      EXPECT_EQ(host->joins(), joins + 1);
      EXPECT_EQ(notices(*host), std::vector<std::string>{"the other player came back"});
    } else {
      EXPECT_EQ(again->state(), LinkState::refused);
      EXPECT_EQ(notices(*again),
                std::vector<std::string>{std::string("refused by the host: ") + reason_game_full});
      EXPECT_EQ(host->joins(), joins);
      EXPECT_TRUE(first->connected());
    }
  }
}

TEST_F(LinkTest, GamesAreNumberedFromOneForEachJoinerOnBothMachines) {
  GameNumbers at_host;
  auto first = join_well(setup_with(good_credentials()));
  ASSERT_TRUE(first);
  EXPECT_EQ(at_host.host_next(host->joins()), 1u);
  EXPECT_EQ(at_host.host_next(host->joins()), 2u);
  // The first joiner drops; another (or the same, started again) joins.
  first.reset();
  ASSERT_TRUE(pump(
      {host.get()}, [&] { return !host->connected(); }, handshake_bound_ms));
  host->wait_again();
  auto second = join_well(setup_with(good_credentials()));
  ASSERT_TRUE(second);
  const std::uint32_t game = at_host.host_next(host->joins());
  EXPECT_EQ(game, 1u);
  // A new joiner takes it; one that played games 1 and 2 takes only later
  // ones.
  GameNumbers fresh, played;
  EXPECT_TRUE(fresh.joiner_starts(game));
  played.joiner_began(1);
  played.joiner_began(2);
  EXPECT_FALSE(played.joiner_starts(1));
  EXPECT_FALSE(played.joiner_starts(2));
  EXPECT_TRUE(played.joiner_starts(3));
}

TEST(LinkJoinTest, NoHostOnThePortFailsWithALine) {
  // A port just bound and let go: nobody answers there.
  std::string error;
  int port = 0;
  {
    auto probe = EnetLink::host(0, setup_with(good_credentials()), &error);
    ASSERT_TRUE(probe) << error;
    port = probe->port();
  }
  LinkSetup setup = setup_with(good_credentials());
  setup.silence_ms = short_silence_ms;
  auto joiner = EnetLink::join("127.0.0.1", port, setup, &error);
  ASSERT_TRUE(joiner) << error;
  EXPECT_EQ(joiner->state(), LinkState::connecting);
  ASSERT_TRUE(pump(
      {joiner.get()}, [&] { return joiner->state() == LinkState::failed; }, 20000));
  EXPECT_EQ(notices(*joiner),
            std::vector<std::string>{"no answer from 127.0.0.1:" + std::to_string(port)});
}

}  // namespace

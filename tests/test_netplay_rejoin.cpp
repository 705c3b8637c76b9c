// A joiner whose machine died (kill -9) is started again with the same code
// and comes back into the running game: the host waits for it, paused and
// saying so, sends the game as both agreed it, and both go on from the same
// tick; both record the same ticks, and each file checks identical. The
// rejoin message reads back as written and no cut copy of it is taken.
#include "game_fixture.h"
#include "netplay/messages.h"
#include "netplay/rejoin.h"
#include "online_pair.h"
#include "recorder/format.h"
#include "recorder/recorder.h"
#include "replay/playback.h"
#include "rules/rules_state.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr std::uint32_t game_seed = 20261216;
constexpr int most_steps = 20000;
constexpr int kill_step = 700;
constexpr int ticks_per_second = 60;

struct Wire {
  const char *name;
  WireScript one_way;
};

const Wire wires[] = {
    {"perfect", {0, 0, 0, 1}},
    {"100 ms, 10% loss", {40, 20, 0.10, 3}},
    {"150 ms, 25% loss", {60, 30, 0.25, 4}},
};

class NetplayRejoinTest : public GameTest {
 protected:
  void SetUp() override {
    GameTest::SetUp();
    record_sounds();
    char pattern[] = "/tmp/polarity-rejoin-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    scratch = pattern;
  }
  void TearDown() override {
    stop_recording_games();
    finish_recordings();
    std::filesystem::remove_all(scratch);
    GameTest::TearDown();
  }

  // The joiner dies at kill_step; the host steps alone for `away` ticks,
  // paused at the last agreed tick; then the joiner is started again, and
  // play goes on until the host leaves `after` steps later.
  struct Run {
    std::uint32_t agreed = 0;      // the host's confirmed ticks when the joiner died
    std::uint32_t held_at = 0;     // the host's tick at the end of the wait
    std::string waiting_line;      // the host's line while it waits
    bool paused_all_along = true;  // the host stood still for the whole wait
    std::uint32_t rejoined_at[2] = {};
  };
  Run play_with_a_drop(OnlinePair &pair, int away, int after, bool record_new_joiner = false) {
    Run run;
    for (int step = 0; step < kill_step; ++step) pair.tick();
    run.agreed = pair.peer(0).recorded_ticks();
    pair.kill_joiner();
    for (int step = 0; step < away; ++step) {
      pair.tick();
      if (pair.peer(0).end() != OnlineEnd::playing) return run;
      run.paused_all_along = run.paused_all_along && pair.peer(0).paused() &&
                             pair.peer(0).session()->tick() == run.agreed;
    }
    run.held_at = pair.peer(0).session()->tick();
    run.waiting_line = pair.peer(0).status_line();
    pair.restart_joiner(record_new_joiner);
    for (int step = 0; step < most_steps; ++step) {
      const ControlSet quit = step == after ? control_bit(control_quit) : 0;
      if (!pair.tick(quit, 0)) break;
    }
    for (int side = 0; side < 2; ++side) run.rejoined_at[side] = pair.peer(side).rejoined_at();
    return run;
  }

  PlaybackResult check_file(const std::string &path) {
    std::vector<std::uint8_t> bytes;
    std::string error;
    EXPECT_TRUE(read_replay_file(path, &bytes, &error)) << error;
    return play_replay(std::move(bytes), {nullptr, nullptr});
  }

  std::string scratch;
};

TEST_F(NetplayRejoinTest, AJoinerStartedAgainComesBackAndBothGoOnFromTheLastAgreedTick) {
  for (const Wire &wire : wires) {
    SCOPED_TRACE(wire.name);
    WireScript back = wire.one_way;
    back.seed += 40;
    OnlinePair pair(wire.one_way, back, game_seed, 31);
    const Run run = play_with_a_drop(pair, 3 * ticks_per_second, 900);
    EXPECT_GT(run.agreed, static_cast<std::uint32_t>(kill_step) - 30);
    EXPECT_TRUE(run.paused_all_along);
    EXPECT_EQ(run.held_at, run.agreed);
    EXPECT_NE(run.waiting_line.find("waiting"), std::string::npos) << run.waiting_line;
    EXPECT_NE(run.waiting_line.find("come back"), std::string::npos) << run.waiting_line;
    for (int side = 0; side < 2; ++side) {
      EXPECT_EQ(pair.peer(side).rejoins(), 1) << side;
      EXPECT_EQ(run.rejoined_at[side], run.agreed) << side;
    }
    ASSERT_EQ(pair.peer(0).end(), OnlineEnd::left);
    ASSERT_EQ(pair.peer(1).end(), OnlineEnd::other_left);
    EXPECT_GT(pair.peer(0).recorded_ticks(), run.agreed + 800);
    EXPECT_EQ(pair.peer(0).recorded_ticks(), pair.peer(1).recorded_ticks());
    std::uint32_t sums[2];
    for (int side = 0; side < 2; ++side) {
      pair.show(side);
      sums[side] = rules_state_checksum();
    }
    EXPECT_EQ(sums[0], sums[1]);
  }
}

TEST_F(NetplayRejoinTest, TheHostAndTheJoinerThatCameBackRecordTheSameWholeGame) {
  std::uint32_t ticks[2] = {}, sums[2] = {};
  for (int side = 0; side < 2; ++side) {
    SCOPED_TRACE(side);
    const std::string path = scratch + "/side" + std::to_string(side) + ".replay";
    record_games_to(path);
    {
      // The host's game is recorded from its start; the new joiner's from
      // the moment it comes back (the old one's not at all).
      OnlinePair pair(wires[1].one_way, wires[2].one_way, game_seed, 37, side == 0 ? 0 : -1);
      play_with_a_drop(pair, ticks_per_second, 900, side == 1);
      ASSERT_EQ(pair.peer(0).end(), OnlineEnd::left);
      ticks[side] = pair.peer(side).recorded_ticks();
    }
    finish_recordings();
    stop_recording_games();
    const PlaybackResult result = check_file(path);
    EXPECT_EQ(result.outcome, PlaybackResult::Outcome::identical) << result.problem;
    EXPECT_TRUE(result.finished);
    EXPECT_EQ(result.ticks, ticks[side]);
    sums[side] = rules_state_checksum();
  }
  EXPECT_EQ(ticks[0], ticks[1]);
  EXPECT_EQ(sums[0], sums[1]) << "the two files play back to different games";
}

TEST_F(NetplayRejoinTest, AHostWaitsThirtySecondsForItsJoinerAndNoLonger) {
  OnlinePair pair(wires[1].one_way, wires[1].one_way, game_seed, 41);
  for (int step = 0; step < kill_step; ++step) pair.tick();
  pair.kill_joiner();
  int waited = 0;
  while (waited < 2 * rejoin_wait_ticks && pair.peer(0).end() == OnlineEnd::playing) {
    pair.tick();
    ++waited;
  }
  EXPECT_EQ(pair.peer(0).end(), OnlineEnd::lost);
  EXPECT_GE(waited, rejoin_wait_ticks);
  EXPECT_LE(waited, rejoin_wait_ticks + 10);
  EXPECT_EQ(rejoin_wait_ticks, 30 * ticks_per_second);
}

TEST_F(NetplayRejoinTest, AJoinerThatFindsAnotherStateAtTheAgreedTickCallsItADesync) {
  OnlinePair pair(wires[1].one_way, wires[1].one_way, game_seed, 43);
  for (int step = 0; step < kill_step; ++step) pair.tick();
  pair.kill_joiner();
  for (int step = 0; step < 30; ++step) pair.tick();
  pair.restart_joiner();
  // The host's rejoin arrives with one byte of its state changed.
  bool changed = false;
  pair.wire().lose = [&](int from, const Packet &packet) {
    RejoinMessage rejoin;
    if (from != 0 || changed || !decode_rejoin(packet, &rejoin)) return false;
    rejoin.state[rejoin.state.size() / 2] ^= 0x10;
    pair.wire().end(1).inject(encode_rejoin(rejoin));
    changed = true;
    return true;
  };
  for (int step = 0; step < 300 && pair.peer(1).end() == OnlineEnd::playing; ++step) pair.tick();
  ASSERT_TRUE(changed);
  EXPECT_EQ(pair.peer(1).end(), OnlineEnd::desync);
  EXPECT_EQ(pair.peer(1).status_line(),
            "desync at tick " + std::to_string(pair.peer(1).desync_tick()));
}

TEST(NetplayRejoinMessageTest, ReadsBackAsWrittenAndNoCutOrBentCopyIsTaken) {
  RejoinMessage m;
  m.game = 3;
  m.tick = 1000;
  m.seed = 0xdeadbeef;
  for (std::uint32_t t = 0; t < m.tick; ++t)
    m.controls.push_back(static_cast<ControlSet>(t / 7 % 16));
  for (int i = 0; i < 5000; ++i) m.state.push_back(static_cast<std::uint8_t>(i * 31));
  const Packet packet = encode_rejoin(m);
  RejoinMessage back;
  ASSERT_TRUE(decode_rejoin(packet, &back));
  EXPECT_EQ(back.game, m.game);
  EXPECT_EQ(back.tick, m.tick);
  EXPECT_EQ(back.seed, m.seed);
  EXPECT_EQ(back.controls, m.controls);
  EXPECT_EQ(back.state, m.state);
  // No other kind of message is one.
  Message start;
  start.kind = MessageKind::start;
  EXPECT_FALSE(decode_rejoin(encode_message(start), &back));
  Message plain;
  EXPECT_FALSE(decode_message(packet, &plain)) << "a rejoin is no other message";
  // Every shorter copy and a padded one are refused.
  for (std::size_t size = 0; size < packet.size(); ++size)
    ASSERT_FALSE(decode_rejoin(Packet(packet.begin(), packet.begin() + size), &back)) << size;
  Packet padded = packet;
  padded.push_back(0);
  EXPECT_FALSE(decode_rejoin(padded, &back));
  struct Bent {
    const char *what;
    std::size_t at;
    std::uint8_t value;
  };
  // Byte 0 the version, 1 the kind, 2 the game, 3-4 the tick (1000), 5-8
  // the seed, 9 the first run's controls, 10 its length.
  const Bent bents[] = {
      {"another version", 0, static_cast<std::uint8_t>(message_version + 1)},
      {"another kind", 1, static_cast<std::uint8_t>(MessageKind::start)},
      {"controls beyond both players' steering", 9, 0x10},
      {"a run of no ticks", 10, 0},
      {"a run past the agreed tick", 10, 0x7f},
  };
  for (const Bent &bent : bents) {
    Packet bad = packet;
    bad[bent.at] = bent.value;
    EXPECT_FALSE(decode_rejoin(bad, &back)) << bent.what;
  }
  // A game too long to come back into.
  m.tick = largest_rejoin_tick + 1;
  m.controls.assign(m.tick, 0);
  EXPECT_FALSE(decode_rejoin(encode_rejoin(m), &back));
}

}  // namespace

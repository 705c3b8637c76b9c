// Two machines of a network game in one process, over an in-memory wire
// with delay, jitter, loss and reordering: they agree with a straight run
// on the same inputs, pause and end at agreed ticks, record the same
// replay, and find a fault on one machine at its tick.
#include "game_fixture.h"
#include "netplay/messages.h"
#include "online_pair.h"
#include "pictures/canvas.h"
#include "recorder/format.h"
#include "recorder/recorder.h"
#include "replay/playback.h"
#include "rules/rules_state.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

constexpr std::uint32_t game_seed = 20261215;
constexpr int most_ticks = 20000;

struct Wire {
  const char *name;
  WireScript one_way;
};

// Round trips of 0, 50, 100 and 150 ms, the later ones jittery and lossy.
const Wire wires[] = {
    {"perfect", {0, 0, 0, 1}},
    {"50 ms", {20, 10, 0.02, 2}},
    {"100 ms, 10% loss", {40, 20, 0.10, 3}},
    {"150 ms, 25% loss", {60, 30, 0.25, 4}},
};

class NetplayPeersTest : public GameTest {
 protected:
  void SetUp() override {
    GameTest::SetUp();
    record_sounds();
    char pattern[] = "/tmp/polarity-netplay-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    scratch = pattern;
  }
  void TearDown() override {
    stop_recording_games();
    finish_recordings();
    std::filesystem::remove_all(scratch);
    GameTest::TearDown();
  }

  // Plays until the host leaves at step `leave_step`; both must end there.
  void play_until_host_leaves(OnlinePair &pair, int leave_step) {
    for (int step = 0; step < most_ticks; ++step) {
      const ControlSet extra = step == leave_step ? control_bit(control_quit) : 0;
      if (!pair.tick(extra, 0)) break;
    }
    ASSERT_EQ(pair.peer(0).end(), OnlineEnd::left);
    ASSERT_EQ(pair.peer(1).end(), OnlineEnd::other_left);
  }

  // Both sides' states, and that of a straight run, after the same ticks.
  void expect_equal_to_straight_run(OnlinePair &pair, unsigned steering_seed) {
    const std::uint32_t ticks = pair.peer(0).session()->tick();
    EXPECT_EQ(pair.peer(1).session()->tick(), ticks);
    EXPECT_GT(ticks, 1000u);
    std::uint32_t sums[2];
    for (int side = 0; side < 2; ++side) {
      pair.show(side);
      sums[side] = rules_state_checksum();
    }
    EXPECT_EQ(sums[0], sums[1]);
    EXPECT_EQ(sums[0], straight_run_checksum(game_seed, steering_seed, pair.input_delay(), ticks));
  }

  PlaybackResult check_file(const std::string &path) {
    std::vector<std::uint8_t> bytes;
    std::string error;
    EXPECT_TRUE(read_replay_file(path, &bytes, &error)) << error;
    return play_replay(std::move(bytes), {nullptr, nullptr});
  }

  std::string scratch;
};

TEST_F(NetplayPeersTest, TwoMachinesOverABadWireAgreeWithAStraightRun) {
  for (const Wire &wire : wires) {
    SCOPED_TRACE(wire.name);
    WireScript back = wire.one_way;
    back.seed += 100;
    {
      OnlinePair pair(wire.one_way, back, game_seed, 5);
      play_until_host_leaves(pair, 2500);
      if (wire.one_way.delay_ms > 0) {
        EXPECT_GT(pair.peer(1).session()->rollbacks(), 0);
      }
      for (int side = 0; side < 2; ++side)
        EXPECT_LE(pair.peer(side).session()->most_played_again(), max_prediction);
      expect_equal_to_straight_run(pair, 5);
    }
  }
}

TEST_F(NetplayPeersTest, BothMachinesRecordTheSameTicksAndEachFileChecksIdentical) {
  WireScript there = wires[2].one_way, back = wires[2].one_way;
  back.seed = 77;
  std::uint32_t ticks[2] = {};
  std::uint32_t sums[2] = {};
  for (int side = 0; side < 2; ++side) {
    SCOPED_TRACE(side);
    const std::string path = scratch + "/side" + std::to_string(side) + ".replay";
    record_games_to(path);
    {
      OnlinePair pair(there, back, game_seed, 9, side);
      play_until_host_leaves(pair, 1800);
      ticks[side] = pair.peer(side).session()->tick();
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

TEST_F(NetplayPeersTest, APauseTakesEffectOnBothAtOneTickAndEitherGoesOn) {
  OnlinePair pair(wires[2].one_way, wires[1].one_way, game_seed, 11);
  std::uint32_t held_at[2] = {};
  std::string joiner_line;
  for (int step = 0; step < 3000; ++step) {
    const ControlSet host = step == 600    ? control_bit(control_pause)
                            : step == 2500 ? control_bit(control_quit)
                                           : 0;
    const ControlSet joiner = step == 900 ? control_bit(control_pause) : 0;
    if (!pair.tick(host, joiner)) break;
    if (step == 800) {
      for (int side = 0; side < 2; ++side) {
        ASSERT_TRUE(pair.peer(side).paused()) << side;
        held_at[side] = pair.peer(side).session()->tick();
      }
      joiner_line = pair.peer(1).status_line();
    }
    // The joiner's resume lifted the host's pause too: both play on.
    if (step == 1300)
      for (int side = 0; side < 2; ++side) {
        EXPECT_FALSE(pair.peer(side).paused()) << side;
        EXPECT_GT(pair.peer(side).session()->tick(), held_at[side] + 200) << side;
      }
  }
  EXPECT_EQ(held_at[0], held_at[1]);
  EXPECT_GE(held_at[0], 600u - max_prediction);
  EXPECT_NE(joiner_line.find("Paused by the other player"), std::string::npos) << joiner_line;
  for (int side = 0; side < 2; ++side) {
    EXPECT_FALSE(pair.peer(side).paused());
    EXPECT_GT(pair.paused_steps(side), 200) << side;
  }
  ASSERT_EQ(pair.peer(0).end(), OnlineEnd::left);
  ASSERT_EQ(pair.peer(1).end(), OnlineEnd::other_left);
  EXPECT_EQ(pair.peer(0).session()->tick(), pair.peer(1).session()->tick());
  std::uint32_t sums[2];
  for (int side = 0; side < 2; ++side) pair.show(side), sums[side] = rules_state_checksum();
  EXPECT_EQ(sums[0], sums[1]);
}

TEST_F(NetplayPeersTest, AFaultOnOneMachineIsReportedAtItsTickByBoth) {
  for (const std::uint32_t fault_tick : {200u, 1234u}) {
    SCOPED_TRACE(fault_tick);
    OnlinePair pair(wires[3].one_way, wires[1].one_way, game_seed, 13);
    pair.before_step = [&](int side, OnlinePeer &peer) {
      if (side == 1 && peer.game()) peer.game()->change_score_at(fault_tick, 1);
    };
    pair.run_until_both_end(most_ticks);
    for (int side = 0; side < 2; ++side) {
      EXPECT_EQ(pair.peer(side).end(), OnlineEnd::desync) << side;
      EXPECT_EQ(pair.peer(side).desync_tick(), fault_tick) << side;
      EXPECT_EQ(pair.peer(side).status_line(), "desync at tick " + std::to_string(fault_tick));
    }
  }
}

TEST_F(NetplayPeersTest, ADesyncSeenByOneMachineEndsTheGameOnBothWithinASecond) {
  constexpr std::uint32_t fault_tick = 200;
  OnlinePair pair(wires[2].one_way, wires[2].one_way, game_seed, 29);
  // The host's checksums never reach the joiner: only the host can see
  // that the joiner's game went wrong.
  pair.wire().lose = [](int from, const Packet &packet) {
    Message m;
    return from == 0 && decode_message(packet, &m) && m.kind == MessageKind::sums;
  };
  pair.before_step = [&](int side, OnlinePeer &peer) {
    if (side == 1 && peer.game()) peer.game()->change_score_at(fault_tick, 1);
  };
  int ended_at[2] = {-1, -1};
  for (int step = 0; step < 5000 && pair.tick(); ++step)
    for (int side = 0; side < 2; ++side)
      if (ended_at[side] < 0 && pair.peer(side).end() != OnlineEnd::playing) ended_at[side] = step;
  for (int side = 0; side < 2; ++side) {
    SCOPED_TRACE(side);
    ASSERT_EQ(pair.peer(side).end(), OnlineEnd::desync);
    EXPECT_EQ(pair.peer(side).desync_tick(), fault_tick);
    EXPECT_EQ(pair.peer(side).status_line(), "desync at tick " + std::to_string(fault_tick));
  }
  EXPECT_LE(std::abs(ended_at[0] - ended_at[1]), 60) << "a second apart at most";
  // Both name both checksums of the tick, each its own first.
  EXPECT_NE(pair.peer(0).desync_sum_here(), pair.peer(0).desync_sum_there());
  EXPECT_EQ(pair.peer(0).desync_sum_here(), pair.peer(1).desync_sum_there());
  EXPECT_EQ(pair.peer(1).desync_sum_here(), pair.peer(0).desync_sum_there());
}

TEST_F(NetplayPeersTest, EachMachineLeavesADesyncReportBesideItsReplay) {
  constexpr std::uint32_t fault_tick = 1234;
  std::uint32_t sums[2][2] = {};  // [side][here, there]
  std::string score_line[2];
  for (int side = 0; side < 2; ++side) {
    SCOPED_TRACE(side);
    const std::string folder = scratch + "/side" + std::to_string(side);
    std::filesystem::create_directory(folder);
    record_games_to(folder + "/game.replay");
    {
      OnlinePair pair(wires[2].one_way, wires[1].one_way, game_seed, 13, side);
      pair.before_step = [&](int fault_side, OnlinePeer &peer) {
        if (fault_side == 1 && peer.game()) peer.game()->change_score_at(fault_tick, 1);
      };
      pair.run_until_both_end(most_ticks);
      ASSERT_EQ(pair.peer(side).end(), OnlineEnd::desync);
      sums[side][0] = pair.peer(side).desync_sum_here();
      sums[side][1] = pair.peer(side).desync_sum_there();
      // The fault moved the score after the tick, and nothing else yet.
      ASSERT_TRUE(pair.peer(side).desync_states_compared());
      const std::vector<RulesDifference> &differences = pair.peer(side).desync_differences();
      ASSERT_EQ(differences.size(), 1u);
      EXPECT_EQ(differences[0].name, "score");
      const int here = std::stoi(differences[0].first), there = std::stoi(differences[0].second);
      EXPECT_EQ(here - there, side == 1 ? 1 : -1);
      score_line[side] = "  score: " + differences[0].first + " / " + differences[0].second + "\n";
    }
    finish_recordings();
    stop_recording_games();
    std::vector<std::string> reports;
    for (const auto &entry : std::filesystem::directory_iterator(folder))
      if (entry.path().filename().string().starts_with("desync-"))
        reports.push_back(entry.path().string());
    ASSERT_EQ(reports.size(), 1u);
    std::ifstream in(reports[0]);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_TRUE(text.starts_with("desync at tick 1234\n")) << text;
    char here[16], there[16];
    std::snprintf(here, sizeof here, "%08x", sums[side][0]);
    std::snprintf(there, sizeof there, "%08x", sums[side][1]);
    EXPECT_NE(text.find(std::string("after the tick here: ") + here), std::string::npos) << text;
    EXPECT_NE(text.find(std::string("after the tick there: ") + there), std::string::npos) << text;
    EXPECT_NE(
        text.find("variables that differ after the tick (here / there): 1\n" + score_line[side]),
        std::string::npos)
        << text;
  }
  EXPECT_NE(sums[0][0], sums[0][1]);
  EXPECT_EQ(sums[0][0], sums[1][1]);
  EXPECT_EQ(sums[1][0], sums[0][1]);
}

TEST_F(NetplayPeersTest, EachWayStaysUnderFourKilobytesASecondOnTheWire) {
  // Round trips of 50, 100 and 150 ms with 10 % loss, a minute of play:
  // inputs every tick, checksums a few times a second, headers counted.
  for (const int round_trip : {50, 100, 150}) {
    SCOPED_TRACE(round_trip);
    const WireScript there{round_trip / 2 - 5, 10, 0.10, 5}, back{round_trip / 2 - 5, 10, 0.10, 6};
    OnlinePair pair(there, back, game_seed, 31);
    constexpr int minute = 3600;
    for (int step = 0; step < minute; ++step) pair.tick();
    ASSERT_EQ(pair.peer(0).end(), OnlineEnd::playing);
    for (int side = 0; side < 2; ++side) {
      const long per_second = pair.wire().end(side).wire_bytes_sent() / 60;
      EXPECT_LT(per_second, 4000) << "side " << side;
      EXPECT_GT(per_second, 60 * MemoryLink::datagram_header_bytes) << "a datagram a tick";
    }
  }
}

TEST_F(NetplayPeersTest, AfterAStallBothMachinesCatchUpWithTheClock) {
  // 150 ms and 10 % loss; the joiner, then the host, starved of the
  // processor for over a second, as on a busy machine.
  const WireScript there{70, 10, 0.10, 41}, back{70, 10, 0.10, 42};
  OnlinePair pair(there, back, game_seed, 33);
  constexpr int stretch = 600;
  for (int step = 0; step < stretch; ++step) pair.tick();
  pair.stall(1, 66);
  for (int step = 0; step < stretch; ++step) pair.tick();
  pair.stall(0, 78);
  for (int step = 0; step < stretch; ++step) pair.tick();
  for (int side = 0; side < 2; ++side) {
    SCOPED_TRACE(side);
    ASSERT_EQ(pair.peer(side).end(), OnlineEnd::playing);
    // Ten seconds after the last stall both are back on the clock, but
    // for the few ticks the machine ahead lets pass.
    const std::uint32_t ticks = pair.peer(side).session()->tick();
    EXPECT_GE(ticks, 3u * stretch - 20);
    EXPECT_LE(ticks, 3u * stretch);
  }
  // Each stood still about as long as the longer stall (the other machine
  // waits out the stalled one's silence), and no longer than it and a
  // round trip and a half.
  for (int side = 0; side < 2; ++side) {
    EXPECT_GE(pair.peer(side).longest_stall_ms(), 78 * 1000 / 60 - 8 * 17) << side;
    EXPECT_LE(pair.peer(side).longest_stall_ms(), 78 * 1000 / 60 + 250) << side;
  }
  // And the game they played is still the one game.
  play_until_host_leaves(pair, 10);
  expect_equal_to_straight_run(pair, 33);
}

TEST_F(NetplayPeersTest, AGameOverEndsTheGameOnBothAfterItsCountdown) {
  OnlinePair pair(wires[1].one_way, wires[2].one_way, game_seed, 17);
  pair.before_step = [](int, OnlinePeer &peer) {
    if (peer.game()) peer.game()->change_score_at(900, -1000);
  };
  pair.run_until_both_end(most_ticks);
  for (int side = 0; side < 2; ++side) {
    EXPECT_EQ(pair.peer(side).end(), OnlineEnd::game_over) << side;
    std::uint32_t over_at = 0;
    ASSERT_TRUE(pair.peer(side).game()->ended(&over_at));
    // Tick 901 sets the game over; the countdown's 240 ticks follow it.
    EXPECT_EQ(over_at, 901u + online_countdown_ticks) << side;
  }
  // Both machines show the same result, though each played ticks again
  // after its own rollbacks: the result goes back with the state.
  const GameResult results[2] = {pair.peer(0).game()->result(), pair.peer(1).game()->result()};
  for (const GameResult &r : results) {
    EXPECT_EQ(r.how, PlayedAs::online);
    EXPECT_EQ(r.day, 1);
    // The ticks of play up to the one that set the game over.
    EXPECT_EQ(r.ticks, 901);
  }
  EXPECT_EQ(results[0].score, results[1].score);
  EXPECT_EQ(results[0].ticks, results[1].ticks);
  EXPECT_GT(pair.peer(0).session()->rollbacks() + pair.peer(1).session()->rollbacks(), 0);
}

TEST_F(NetplayPeersTest, AMachineThatCannotGuessFurtherWaitsAndSaysSo) {
  // A second each way: after 8 ticks on a guess the host waits, and says
  // so once it has waited 0.75 s, not before.
  const WireScript slow{1000, 0, 0, 1};
  OnlinePair pair(slow, slow, game_seed, 21);
  int quiet_steps = 0;
  // 1.6 s: the joiner's first inputs are still on their way.
  for (int step = 0; step < 100; ++step) {
    pair.tick();
    if (pair.peer(0).status_line().empty()) ++quiet_steps;
    EXPECT_LE(pair.peer(0).session()->predicted_ticks(), max_prediction);
  }
  EXPECT_EQ(pair.peer(0).session()->tick(), static_cast<std::uint32_t>(max_prediction));
  EXPECT_EQ(quiet_steps, max_prediction + ticks_before_waiting_shown - 1);
  EXPECT_EQ(pair.peer(0).status_line(), "waiting for the other player");
}

TEST_F(NetplayPeersTest, TheMachineAheadLetsTicksPassUntilTheClocksAgree) {
  // The host starts 40 ms before the joiner hears of it, and its clock
  // runs a tick in 30 fast: it keeps letting ticks pass, and neither side
  // ends up playing many ticks again.
  const WireScript wire{40, 0, 0, 1};
  OnlinePair pair(wire, wire, game_seed, 25);
  for (int step = 0; step < 3000; ++step) {
    pair.tick();
    if (step % 30 == 0) pair.tick_one(0);
  }
  EXPECT_GT(pair.peer(0).session()->ticks_skipped(), 50);
  EXPECT_LT(pair.peer(1).session()->ticks_skipped(), pair.peer(0).session()->ticks_skipped());
  const int lead = pair.peer(0).session()->lead();
  EXPECT_LE(std::abs(lead), 3) << lead;
}

// The leaver's link says goodbye the moment its game ended there; the
// other machine, behind it by the way's delay, still takes the inputs sent
// before the goodbye, and both hold the same ticks and the same state.
TEST_F(NetplayPeersTest, AfterALeaveAndAGoodbyeBothMachinesHoldTheSameTicks) {
  for (const Wire &wire : wires) {
    for (const int leaver : {0, 1}) {
      SCOPED_TRACE(std::string(wire.name) + (leaver ? ", the joiner leaves" : ", the host leaves"));
      WireScript back = wire.one_way;
      back.seed += 50;
      OnlinePair pair(wire.one_way, back, game_seed, 23);
      bool hung_up = false;
      for (int step = 0; step < most_ticks; ++step) {
        const ControlSet quit = step == 900 ? control_bit(control_quit) : 0;
        if (!pair.tick(leaver == 0 ? quit : 0, leaver == 1 ? quit : 0)) break;
        if (!hung_up && pair.peer(leaver).end() != OnlineEnd::playing) {
          pair.wire().hang_up(leaver);
          hung_up = true;
        }
      }
      ASSERT_EQ(pair.peer(leaver).end(), OnlineEnd::left);
      EXPECT_EQ(pair.peer(1 - leaver).end(), OnlineEnd::other_left);
      EXPECT_GT(pair.peer(leaver).recorded_ticks(), 850u);
      EXPECT_EQ(pair.peer(0).recorded_ticks(), pair.peer(1).recorded_ticks());
      std::uint32_t sums[2];
      for (int side = 0; side < 2; ++side) {
        pair.show(side);
        sums[side] = rules_state_checksum();
      }
      EXPECT_EQ(sums[0], sums[1]);
    }
  }
}

TEST_F(NetplayPeersTest, ACutWireEndsTheGameOnBoth) {
  OnlinePair pair(wires[1].one_way, wires[1].one_way, game_seed, 19);
  for (int step = 0; step < 500; ++step) pair.tick();
  pair.wire().cut();
  // The joiner ends at once; the host waits for it to come back, saying
  // so, and ends too once the wait is over.
  for (int step = 0; step < 10; ++step) pair.tick();
  EXPECT_EQ(pair.peer(1).end(), OnlineEnd::lost);
  EXPECT_TRUE(pair.peer(0).awaiting_return());
  EXPECT_NE(pair.peer(0).status_line().find("come back"), std::string::npos);
  EXPECT_LT(pair.run_until_both_end(rejoin_wait_ticks + 10), rejoin_wait_ticks + 10);
  for (int side = 0; side < 2; ++side) EXPECT_EQ(pair.peer(side).end(), OnlineEnd::lost);
}

}  // namespace

namespace {

// A stand-in partner whose steering is told by the tick it steers: the
// side being stepped and the pair are set before each step.
OnlinePair *partner_pair = nullptr;
int partner_side = 0;
std::vector<int> magnets_asked[2];

PlayerInput partner_pattern(std::uint32_t tick) {
  return static_cast<PlayerInput>((tick / 9 + tick / 31) % (largest_input + 1));
}

PlayerInput stand_in_partner(int magnet) {
  magnets_asked[partner_side].push_back(magnet);
  RollbackSession &session = *partner_pair->peer(partner_side).session();
  return partner_pattern(session.tick() + static_cast<std::uint32_t>(session.input_delay()));
}

}  // namespace

// F2 on either machine hands that machine's own magnet to the partner: the
// partner is asked about that magnet only, its steering is what the
// machine sends (both machines end in the state of a straight run on it),
// both screens say so, and F2 again hands the magnet back to the keys.
TEST_F(NetplayPeersTest, F2HandsThisMachinesOwnMagnetToThePartnerAndBackOnBothScreens) {
  for (const int side : {0, 1}) {
    SCOPED_TRACE(side);
    const int other = 1 - side;
    OnlinePair pair(wires[2].one_way, wires[1].one_way, game_seed, 17, -1, 1, stand_in_partner);
    partner_pair = &pair;
    magnets_asked[0].clear();
    magnets_asked[1].clear();
    constexpr int press_on = 300, press_off = 900, leave = 1500;
    std::uint32_t from = 0, to = 0;  // the ticks the partner steers: [from, to)
    std::string notices[2][2];       // [side][on, off]: the first notice after each press
    pair.before_step = [&](int stepping, OnlinePeer &) { partner_side = stepping; };
    for (int step = 0; step < most_ticks; ++step) {
      // F2 is taken before the step's ticks: the first tick it steers is
      // the first whose input is not yet made.
      if (step == press_on || step == press_off) {
        (step == press_on ? from : to) = pair.peer(side).session()->local_input_end();
        pair.press_partner_key(side);
      }
      if (!pair.tick(step == leave ? control_bit(control_quit) : 0, 0)) break;
      for (int s = 0; s < 2; ++s) {
        const std::string notice = pair.peer(s).take_notice();
        if (notice.empty()) continue;
        std::string &slot = notices[s][step >= press_off ? 1 : 0];
        if (slot.empty()) slot = notice;
      }
      if (step == press_on + 60) {
        EXPECT_TRUE(pair.peer(side).partner_steers(side));
        EXPECT_TRUE(pair.peer(other).partner_steers(side));
        EXPECT_FALSE(pair.peer(side).partner_steers(other));
      }
    }
    ASSERT_EQ(pair.peer(0).end(), OnlineEnd::left);
    ASSERT_EQ(pair.peer(1).end(), OnlineEnd::other_left);
    EXPECT_FALSE(pair.peer(other).partner_steers(side)) << "handed back on the other machine too";

    EXPECT_EQ(notices[side][0], "F2: the partner steers your magnet");
    EXPECT_EQ(notices[side][1], "F2: you steer your magnet again");
    EXPECT_EQ(notices[other][0], "The other player's partner steers their magnet");
    EXPECT_EQ(notices[other][1], "The other player steers their magnet again");

    // Asked about this machine's magnet only, once for each tick it steered.
    ASSERT_EQ(magnets_asked[side].size(), to - from);
    for (int magnet : magnets_asked[side]) EXPECT_EQ(magnet, side);
    EXPECT_TRUE(magnets_asked[other].empty());

    const std::uint32_t ticks = pair.peer(0).session()->tick();
    ASSERT_EQ(pair.peer(1).session()->tick(), ticks);
    ASSERT_GT(ticks, to);
    std::uint32_t sums[2];
    for (int s = 0; s < 2; ++s) pair.show(s), sums[s] = rules_state_checksum();
    EXPECT_EQ(sums[0], sums[1]);
    const auto steering = [&](int s, std::uint32_t tick) {
      return s == side && tick >= from && tick < to ? partner_pattern(tick)
                                                    : scripted_steering(s, tick, 17);
    };
    EXPECT_EQ(sums[0], straight_run_checksum(game_seed, steering, pair.input_delay(), ticks));
    EXPECT_NE(sums[0], straight_run_checksum(game_seed, 17, pair.input_delay(), ticks))
        << "the partner's steering made no difference";
    partner_pair = nullptr;
  }
}

// Over 200 ms of round trip with jitter and loss, the adapting delay rises
// and both machines change it at the same ticks; the game stays one game,
// its recording checks identical, and the machines reach the 8-tick window
// of guesses far less often than at the fixed delay of 1, which stays as
// it is (--input-delay given).
TEST_F(NetplayPeersTest, TheInputDelayAdaptsToTheWireAndBothChangeItAtOneTick) {
  const WireScript there{100, 40, 0.05, 41}, back{100, 40, 0.05, 42};
  int window_reached[2] = {0, 0};  // [fixed, adapting]: steps a machine waited at the window
  long played_again[2] = {0, 0};
  for (const bool adapt : {false, true}) {
    SCOPED_TRACE(adapt);
    const std::string path = scratch + "/adapt" + std::to_string(adapt) + ".replay";
    record_games_to(path);
    std::uint32_t ticks = 0;
    {
      OnlinePair pair(there, back, game_seed, 31, 0, 1, nullptr, adapt);
      for (int step = 0; step < most_ticks; ++step) {
        if (!pair.tick(step == 3600 ? control_bit(control_quit) : 0, 0)) break;
        for (int side = 0; side < 2; ++side) {
          const RollbackSession *session = pair.peer(side).session();
          // Past the first changes, as a player meets it for the rest.
          if (session && step > 600 && session->predicted_ticks() >= max_prediction)
            ++window_reached[adapt];
        }
      }
      ASSERT_EQ(pair.peer(0).end(), OnlineEnd::left);
      ASSERT_EQ(pair.peer(1).end(), OnlineEnd::other_left);
      const auto &changes = pair.peer(0).delay_changes();
      const auto &theirs = pair.peer(1).delay_changes();
      ASSERT_EQ(changes.size(), theirs.size());
      for (std::size_t i = 0; i < changes.size(); ++i) {
        EXPECT_EQ(changes[i].tick, theirs[i].tick) << i;
        EXPECT_EQ(changes[i].delay, theirs[i].delay) << i;
      }
      if (adapt) {
        ASSERT_FALSE(changes.empty());
        EXPECT_GT(pair.peer(0).session()->input_delay(), 1);
        EXPECT_LE(changes.size(), 4u) << "it settles";
      } else {
        EXPECT_TRUE(changes.empty());
        EXPECT_EQ(pair.peer(0).session()->input_delay(), 1);
      }
      EXPECT_EQ(pair.peer(0).session()->input_delay(), pair.peer(1).session()->input_delay());
      ticks = pair.peer(0).session()->tick();
      ASSERT_EQ(pair.peer(1).session()->tick(), ticks);
      std::uint32_t sums[2];
      for (int side = 0; side < 2; ++side) pair.show(side), sums[side] = rules_state_checksum();
      EXPECT_EQ(sums[0], sums[1]);
      for (int side = 0; side < 2; ++side)
        played_again[adapt] += pair.peer(side).session()->ticks_played_again();
    }
    finish_recordings();
    stop_recording_games();
    const PlaybackResult result = check_file(path);
    EXPECT_EQ(result.outcome, PlaybackResult::Outcome::identical) << result.problem;
    EXPECT_EQ(result.ticks, ticks);
  }
  EXPECT_GT(window_reached[0], 100) << "the wire is bad enough to matter";
  EXPECT_LT(window_reached[1] * 4, window_reached[0]);
  EXPECT_LT(played_again[1], played_again[0]) << "fewer guesses go wrong";
}

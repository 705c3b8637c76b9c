// The network game's determinism: a tick played again from a snapshot
// gives the very same state, whatever is rolled back and however often,
// through day changes, pole flips and a game over; and how many frames a
// machine draws changes nothing of an online game's rules.
#include "game_fixture.h"
#include "netplay/online_rules.h"
#include "netplay/online_state.h"
#include "pictures/canvas.h"
#include "presentation/frame.h"
#include "random_hands.h"
#include "rollback/rollback.h"
#include "rules/rules_state.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

constexpr std::uint32_t sync_ticks = 3600;

// The network game with the score forced now and then, as part of the
// tick, so that a game of a minute meets two day changes and a game over
// (and its countdown to the end) besides the pole flips of play.
class ForcedGame : public RollbackGame {
 public:
  explicit ForcedGame(std::uint32_t seed) : game_(seed, false) {}
  void save(std::vector<std::uint8_t> *snapshot) override { game_.save(snapshot); }
  void restore(const std::vector<std::uint8_t> &snapshot) override { game_.restore(snapshot); }
  void run_tick(ControlSet both, bool again) override {
    const std::uint32_t t = game_.ticks();
    if (t == 700 || t == 1500) score = 100;  // the next tick's events start a new day
    if (t == 2600) score = -100;             // game over, then the countdown
    game_.run_tick(both, again);
  }
  TickSums sums() override { return game_.sums(); }
  OnlineGame &game() { return game_; }

 private:
  OnlineGame game_;
};

// What a run met, to make sure the test went through it all.
struct Course {
  int flips = 0, highest_day = 0;
  bool over = false;
  void note(bool evil_before) {
    flips += evil_balls != evil_before;
    highest_day = std::max(highest_day, day);
    over = over || !running;
  }
};

std::vector<ControlSet> random_controls(unsigned seed, std::uint32_t ticks) {
  seed_hands(seed);
  std::vector<ControlSet> controls(ticks);
  for (ControlSet &c : controls) c = random_hands();
  return controls;
}

class NetplaySyncTest : public GameTest {
 protected:
  void SetUp() override {
    GameTest::SetUp();
    record_sounds();
  }
};

// Each tick is run, then the last `back` ticks are rolled back and played
// again from their snapshot, and the state must be the very one of the
// first run: the whole of it, through rules_state_checksum and the network
// game's own counters (OnlineGame::sums).
TEST_F(NetplaySyncTest, RollingBackOneAndEightTicksAtEveryTickChangesNothing) {
  for (const std::uint32_t back : {1u, 8u}) {
    SCOPED_TRACE(back);
    const std::vector<ControlSet> controls = random_controls(back, sync_ticks);
    ForcedGame forced(4242);
    std::vector<std::vector<std::uint8_t>> snapshots(sync_ticks);
    Course course;
    int mismatches = 0;
    for (std::uint32_t t = 0; t < sync_ticks; ++t) {
      forced.save(&snapshots[t]);
      const bool evil_before = evil_balls;
      forced.run_tick(controls[t], false);
      course.note(evil_before);
      const std::uint32_t first_run = forced.sums().rules;
      if (t + 1 < back) continue;
      forced.restore(snapshots[t + 1 - back]);
      for (std::uint32_t again = t + 1 - back; again <= t; ++again)
        forced.run_tick(controls[again], true);
      if (forced.sums().rules != first_run && ++mismatches == 1)
        ADD_FAILURE() << "tick " << t << " played again after rolling back " << back
                      << " ticks differs";
    }
    EXPECT_EQ(mismatches, 0);
    EXPECT_GE(course.flips, 2) << "no pole flips";
    EXPECT_GE(course.highest_day, 3) << "no day changes";
    std::uint32_t over_at = 0;
    EXPECT_TRUE(forced.game().ended(&over_at)) << "no game over, or its countdown never ran out";
  }
}

// The session against a straight run: the other player's input reaches
// it `late` ticks late and differs from the guess at every change, so that
// it rolls back all the time; every confirmed tick's sums must be the
// straight run's.
TEST_F(NetplaySyncTest, ASessionThatRollsBackAllTheTimeConfirmsTheStraightRun) {
  const std::vector<ControlSet> mine = random_controls(7, sync_ticks);
  const std::vector<ControlSet> theirs = random_controls(8, sync_ticks);
  const auto steering = [](ControlSet c) { return static_cast<PlayerInput>(c & largest_input); };

  std::vector<TickSums> straight(sync_ticks);
  {
    ForcedGame forced(99);
    for (std::uint32_t t = 0; t < sync_ticks; ++t) {
      forced.run_tick(both_players(steering(mine[t]), steering(theirs[t])), false);
      straight[t] = forced.sums();
    }
  }
  for (const std::uint32_t late : {1u, 5u, static_cast<std::uint32_t>(max_prediction)}) {
    SCOPED_TRACE(late);
    ForcedGame forced(99);
    RollbackSession session(forced, 0, 0);
    std::uint32_t checked = 0;
    while (session.tick() < sync_ticks) {
      const std::uint32_t t = session.tick();
      ASSERT_TRUE(session.can_advance()) << t;
      session.advance(steering(mine[t]));
      if (t + 1 >= late) session.add_remote_input(t + 1 - late, steering(theirs[t + 1 - late]));
      session.catch_up();
      for (; checked < session.confirmed_end(); ++checked) {
        ASSERT_EQ(session.tick_sums(checked).rules, straight[checked].rules) << checked;
        ASSERT_EQ(session.tick_sums(checked).digest, straight[checked].digest) << checked;
      }
      ASSERT_LE(session.predicted_ticks(), max_prediction);
    }
    EXPECT_GE(checked, sync_ticks - late);
    EXPECT_GT(session.rollbacks(), 100);
    EXPECT_EQ(session.most_played_again(), static_cast<int>(late));
  }
}

// The prediction window: with no input from the other player the session
// runs exactly max_prediction ticks, then waits; one input lets one more
// run.
TEST_F(NetplaySyncTest, TheSessionRunsAtMostMaxPredictionTicksAhead) {
  ForcedGame forced(5);
  RollbackSession session(forced, 1, default_input_delay);
  int ran = 0;
  while (session.can_advance() && ran < 100) session.advance(0), ++ran;
  EXPECT_EQ(ran, max_prediction);
  EXPECT_EQ(session.predicted_ticks(), max_prediction);
  EXPECT_TRUE(session.add_remote_input(0, up_left_input));
  EXPECT_FALSE(session.add_remote_input(0, up_left_input)) << "a duplicate was taken";
  ASSERT_TRUE(session.can_advance());
  session.advance(0);
  EXPECT_FALSE(session.can_advance());
  EXPECT_EQ(session.rollbacks(), 1) << "the differing input was not played again";
}

// A key held through a pause steers every tick after it: the ticks the
// input delay puts between the pause and the first input made after it
// keep the input made before it, for every delay a player may choose.
TEST_F(NetplaySyncTest, AKeyHeldThroughAPauseThrustsOnEveryTickAfterIt) {
  for (int delay = 1; delay <= max_input_delay; ++delay) {
    SCOPED_TRACE(delay);
    ForcedGame forced(21);
    RollbackSession session(forced, 0, delay);
    // Both machines' inputs known at once, so each tick is confirmed as it
    // runs; the first player holds up-left all along.
    std::vector<ControlSet> confirmed;
    const auto run_to = [&](std::uint32_t end) {
      while (session.tick() < end && session.tick() < session.hold()) {
        ASSERT_TRUE(session.can_advance()) << session.tick();
        session.advance(up_left_input);
        const std::uint32_t t = session.tick() - 1;
        session.add_remote_input(t, 0);
        ASSERT_EQ(session.confirmed_end(), t + 1);
        confirmed.push_back(session.confirmed_controls(t));
      }
    };
    run_to(100);
    // Paused as the game pauses: at the first tick not yet promised.
    const std::uint32_t pause_at = std::max(session.local_input_end(), session.tick());
    session.hold_at(pause_at);
    run_to(1000);
    ASSERT_EQ(session.tick(), pause_at);
    session.release_hold();
    run_to(pause_at + 40);
    ASSERT_EQ(confirmed.size(), pause_at + 40);
    for (std::uint32_t t = static_cast<std::uint32_t>(delay); t < confirmed.size(); ++t)
      EXPECT_TRUE(holds(confirmed[t], control_p1_up_left))
          << "no thrust at tick " << t << ", the pause at " << pause_at;
  }
}

// What the rules draw (rings, streaks, the brain) and the sounds they play
// come once for each event: a run that rolls back 8 ticks at every tick
// leaves the very picture and the very sounds of a straight run.
TEST_F(NetplaySyncTest, TicksPlayedAgainDrawAndSoundNothing) {
  const std::vector<ControlSet> controls = random_controls(12, 1500);
  std::vector<std::uint32_t> pictures[2];
  std::size_t sounds[2] = {};
  for (const int back : {0, 8}) {
    clear_bitmap(buffer);
    played_samples.clear();
    ForcedGame forced(77);
    std::vector<std::vector<std::uint8_t>> snapshots(controls.size());
    for (std::uint32_t t = 0; t < controls.size(); ++t) {
      forced.save(&snapshots[t]);
      forced.run_tick(controls[t], false);
      if (back == 0 || t + 1 < static_cast<std::uint32_t>(back)) continue;
      forced.restore(snapshots[t + 1 - back]);
      for (std::uint32_t again = t + 1 - back; again <= t; ++again)
        forced.run_tick(controls[again], true);
    }
    const int run = back ? 1 : 0;
    sounds[run] = played_samples.size();
    for (int y = 0; y < field_height; ++y)
      for (int x = 0; x < field_width; ++x) pictures[run].push_back(pixel(buffer, x, y));
  }
  EXPECT_GT(sounds[0], 10u) << "too quiet a game to tell";
  EXPECT_EQ(sounds[1], sounds[0]);
  EXPECT_TRUE(pictures[1] == pictures[0]) << "a tick played again drew into the picture";
}

// Frames drawn do not touch an online game's rules: none, one a tick and
// one every third tick give the same checksums tick for tick.
TEST_F(NetplaySyncTest, FramesDrawnChangeNothingInAnOnlineGame) {
  const std::vector<ControlSet> controls = random_controls(3, 2400);
  std::vector<std::uint32_t> sums[3];
  const int frame_every[3] = {0, 1, 3};
  for (int run = 0; run < 3; ++run) {
    ForcedGame forced(31);
    for (std::uint32_t t = 0; t < controls.size(); ++t) {
      forced.run_tick(controls[t], false);
      if (frame_every[run] && t % frame_every[run] == 0) draw_game_frame(forced.game().rules());
      sums[run].push_back(rules_state_checksum());
    }
  }
  EXPECT_EQ(sums[0], sums[1]);
  EXPECT_EQ(sums[0], sums[2]);
}

// The same frames at one keyboard do move the rules, as designed (the
// frame counter, the brain test and the drawing's random numbers): the
// network rules are what make the difference above.
TEST_F(NetplaySyncTest, AtOneKeyboardAFrameStillMovesTheRules) {
  running = true;
  day = 3;
  ball_count = 20;
  const std::uint32_t before = rules_state_checksum();
  draw_play_frame();
  EXPECT_NE(rules_state_checksum(), before);
}

}  // namespace

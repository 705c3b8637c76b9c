// Two real games on two X displays over loopback, both through a bad
// network (75 ms lag, 15 ms jitter, 10 % loss each way): the joiner is
// starved of the processor for 2 s now and then (SIGSTOP, SIGCONT) and the
// game clock still averages 60 ticks a second over two minutes; then the
// joiner is killed (SIGKILL), started again with the same code, and comes
// back into the running game within 30 s; both recordings hold the same
// whole game and check identical.
#include "display_harness.h"
#include "online_recordings.h"

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

const std::string game_binary = POLARITY_BINARY;
const std::string source_dir = POLARITY_SOURCE_DIR;

using Clock = std::chrono::steady_clock;

constexpr int play_seconds = 120;
constexpr int stall_every_seconds = 25;
constexpr int stall_ms = 2000;
constexpr int ticks_per_second = 60;

double seconds_since(Clock::time_point since) {
  return std::chrono::duration<double>(Clock::now() - since).count();
}

// Polls what a game wrote (stdout or stderr) for text; false when ms pass
// or the game ends first.
bool wait_for_text(GameProcess &game, bool on_stderr, const std::string &text, int ms) {
  for (int waited = 0; waited < ms; waited += 100) {
    const std::string said = on_stderr ? game.error_output() : game.output();
    if (said.find(text) != std::string::npos) return true;
    if (!game.running()) return false;
    pause_ms(100);
  }
  return false;
}

TEST(OnlineHoldsDisplayTest, AStarvedMachineCatchesUpAndAKilledJoinerComesBack) {
  VirtualDisplay host_display, join_display;
  ASSERT_TRUE(host_display.ready() && join_display.ready()) << "Xvfb did not start";
  TempDir scratch;
  const int port = free_udp_port();
  ASSERT_GT(port, 0);
  const std::vector<std::string> bad_network = {"--net-lag", "75",         "--net-jitter",
                                                "15",        "--net-loss", "10"};
  std::vector<std::string> host_args = {
      "--window", "--host",   std::to_string(port),           "--code",
      "ACEF",     "--record", scratch.path() + "/host.replay"};
  host_args.insert(host_args.end(), bad_network.begin(), bad_network.end());
  const auto joiner_args = [&](const std::string &replay) {
    std::vector<std::string> args = {
        "--window", "--join",   "127.0.0.1:" + std::to_string(port), "--code",
        "acef",     "--record", scratch.path() + "/" + replay};
    args.insert(args.end(), bad_network.begin(), bad_network.end());
    return args;
  };

  // A scratch folder each: a game's stdout and stderr are kept in its own.
  TempDir host_scratch, first_scratch, again_scratch;
  GameProcess host(game_binary, host_display.name(), source_dir, host_scratch, {}, host_args);
  ASSERT_TRUE(wait_for_text(host, false, "Hosting on UDP port", 15000)) << host.error_output();
  auto joiner =
      std::make_unique<GameProcess>(game_binary, join_display.name(), source_dir, first_scratch,
                                    std::vector<std::string>{}, joiner_args("first.replay"));
  ASSERT_TRUE(wait_for_text(*joiner, false, "Connected: you steer the second magnet", 15000))
      << joiner->error_output();
  ASSERT_TRUE(wait_for_text(host, false, "Connected: you steer the first magnet", 5000))
      << host.error_output();

  // Games until two minutes of play (a game over brings the title back on
  // both, and the joiner starts the next one), the joiner starved of the
  // processor for 2 s every 25 s of play: the ticks of every game and the
  // time from its start to its end.
  const auto said_on = [](GameProcess &game, const std::string &text) {
    return game.output().find(text) != std::string::npos;
  };
  double played = 0;
  long ticks_done = 0;
  int stalls = 0, game = 1;
  Clock::time_point began;
  for (;; ++game) {
    const std::string game_name = "Game " + std::to_string(game);
    // ENTER on the joiner's title starts the game; a press the title took
    // before it was ready is pressed again, a few times at most.
    bool begun = false;
    for (int presses = 0; presses < 4 && !begun; ++presses) {
      join_display.hold_key("Return", 300);
      begun = wait_for_text(host, false, game_name + " began", 8000);
    }
    ASSERT_TRUE(begun) << host.output();
    began = Clock::now();
    bool ended = false;
    for (int step = 0; !ended && played + seconds_since(began) < play_seconds; ++step) {
      // Each steers its own magnet, watching for the game's end meanwhile.
      const char *host_key = step % 2 ? "Left" : "Right";
      const char *join_key = step % 2 ? "d" : "a";
      host_display.key_down(host_key);
      join_display.key_down(join_key);
      for (int waited = 0; waited < 700 && !ended; waited += 20) {
        ended = said_on(host, game_name + " ended after ");
        if (!ended) pause_ms(20);
      }
      host_display.key_up(host_key);
      join_display.key_up(join_key);
      const double now = played + seconds_since(began);
      if (!ended && now > (stalls + 1) * stall_every_seconds && now < play_seconds - 5) {
        // Starved of the processor: the machine stands still, its clock runs.
        joiner->send_signal(SIGSTOP);
        pause_ms(stall_ms);
        joiner->send_signal(SIGCONT);
        ++stalls;
      }
      ASSERT_TRUE(host.running() && joiner->running())
          << host.error_output() << joiner->error_output();
    }
    if (!ended) break;
    const std::string out = host.output();
    const std::string ended_line = game_name + " ended after ";
    ticks_done += std::atol(out.c_str() + out.find(ended_line) + ended_line.size());
    played += seconds_since(began);
    // The joiner's title again once its game ended too.
    ASSERT_TRUE(wait_for_text(*joiner, false, ended_line, 20000)) << joiner->output();
  }
  EXPECT_GE(stalls, 4);

  // Killed in the middle of a game: no goodbye, no last packet. Started
  // again with the same code, it comes back into the game where both last
  // agreed.
  const auto killed = Clock::now();
  played += std::chrono::duration<double>(killed - began).count();
  joiner->send_signal(SIGKILL);
  ASSERT_TRUE(joiner->wait_exit(10000));
  joiner =
      std::make_unique<GameProcess>(game_binary, join_display.name(), source_dir, again_scratch,
                                    std::vector<std::string>{}, joiner_args("again.replay"));
  const std::string came_back = "the other player came back: the game goes on from tick ";
  ASSERT_TRUE(wait_for_text(host, true, came_back, 30000))
      << host.error_output() << "joiner: " << joiner->output() << joiner->error_output();
  const double back_after = seconds_since(killed);
  EXPECT_LT(back_after, 30.0);
  const std::string said = host.error_output();
  const long agreed = std::atol(said.c_str() + said.find(came_back) + came_back.size());
  // The game's clock over the two minutes, stalls and all: the ticks of
  // every game, and of the one under way those both agreed on by the kill,
  // against the time played.
  const double rate = static_cast<double>(ticks_done + agreed) / played;
  std::printf(
      "%ld ticks in %d games in %.1f s of play with %d stalls of %d ms: %.2f ticks a "
      "second; back in the game %.1f s after the kill\n",
      ticks_done + agreed, game, played, stalls, stall_ms, rate, back_after);
  EXPECT_GE(rate, ticks_per_second - 1.5);
  EXPECT_LE(rate, ticks_per_second + 0.5);

  // Played on a while, then the host leaves.
  for (int step = 0; step < 5; ++step) {
    host_display.hold_key(step % 2 ? "Left" : "Right", 700);
    join_display.hold_key(step % 2 ? "d" : "a", 700);
  }
  ASSERT_TRUE(quit_with_escape(host_display, host, 5000)) << host.error_output();
  EXPECT_EQ(host.exit_status(), 0);
  ASSERT_TRUE(joiner->wait_exit(20000)) << joiner->error_output();
  EXPECT_EQ(joiner->exit_status(), 0) << joiner->error_output();
  EXPECT_EQ(host.error_output().find("desync"), std::string::npos) << host.error_output();
  EXPECT_EQ(joiner->error_output().find("desync"), std::string::npos) << joiner->error_output();

  for (const char *name : {"host.replay", "again.replay"}) {
    const std::string path = scratch.path() + "/" + name;
    GameProcess check(game_binary, "", source_dir, scratch, {}, {"--replay", path, "--check"});
    ASSERT_TRUE(check.wait_exit(120000)) << name;
    EXPECT_EQ(check.exit_status(), 0) << name << ": " << check.output() << check.error_output();
    EXPECT_NE(check.output().find(": identical"), std::string::npos) << check.output();
  }
  // The joiner that came back holds the whole game, as the host does.
  const Recording at_host = read_recording(scratch.path() + "/host.replay");
  const Recording at_joiner = read_recording(scratch.path() + "/again.replay");
  EXPECT_TRUE(at_host.online && at_joiner.online);
  EXPECT_EQ(at_host.ticks, at_joiner.ticks);
  EXPECT_GT(at_host.ticks, agreed);
  ASSERT_EQ(at_host.steps.size(), at_joiner.steps.size());
  for (std::size_t i = 0; i < at_host.steps.size(); ++i) {
    const Step &a = at_host.steps[i], &b = at_joiner.steps[i];
    ASSERT_EQ(a.kind, b.kind) << "step " << i;
    ASSERT_EQ(a.controls, b.controls) << "step " << i;
    ASSERT_EQ(a.checksum, b.checksum) << "step " << i;
  }
}

}  // namespace

// Two real games on one network with no server at all: the joiner lists the
// games hosted there, one key joins the host, they play, and both record
// the same game tick for tick. The two machines are network namespaces
// joined by a veth pair, made and removed by this test (root, as CI has).
#include "display_harness.h"
#include "online_recordings.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

const std::string game_binary = POLARITY_BINARY;
const std::string source_dir = POLARITY_SOURCE_DIR;
constexpr int play_seconds = 8;

bool run(const std::string &command) {
  return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

// Two machines on one network, 10.232.0.1 and 10.232.0.2/24, and nothing
// else: no route out, no server. Named for this process; removed on
// destruction.
class OneNetwork {
 public:
  OneNetwork() {
    // POLARITY_NETNS_PREFIX: where several people share a machine, each
    // keeps to a prefix of their own.
    const char *prefix = std::getenv("POLARITY_NETNS_PREFIX");
    const std::string tag =
        std::string(prefix && *prefix ? prefix : "pml_") + std::to_string(getpid() % 100000) + "_";
    host = tag + "a";
    joiner = tag + "b";
    remove();
    std::vector<std::string> commands;
    for (const std::string *space : {&host, &joiner}) {
      commands.push_back("ip netns add " + *space);
      commands.push_back("ip -n " + *space + " link set lo up");
    }
    commands.push_back("ip -n " + host + " link add eth type veth peer name eth netns " + joiner);
    commands.push_back("ip -n " + host + " addr add 10.232.0.1/24 broadcast + dev eth");
    commands.push_back("ip -n " + joiner + " addr add 10.232.0.2/24 broadcast + dev eth");
    commands.push_back("ip -n " + host + " link set eth up");
    commands.push_back("ip -n " + joiner + " link set eth up");
    for (const std::string &command : commands) {
      if (!run(command)) {
        failed = command;
        return;
      }
    }
    ready = true;
  }
  ~OneNetwork() { remove(); }
  void remove() const {
    for (const std::string *space : {&host, &joiner}) run("ip netns del " + *space);
  }

  std::string host, joiner;
  bool ready = false;
  std::string failed;
};

std::vector<std::string> in_space(const std::string &space, std::vector<std::string> args) {
  args.insert(args.begin(), {"netns", "exec", space, game_binary, "--window", "--full-flashing"});
  return args;
}

TEST(LanGamesDisplayTest, AGameOnThisNetworkIsListedAndOneKeyJoinsIt) {
  if (geteuid() != 0) GTEST_SKIP() << "network namespaces need root";
  OneNetwork net;
  ASSERT_TRUE(net.ready) << "could not run: " << net.failed;
  TempDir scratch, host_scratch, join_scratch;
  VirtualDisplay host_display, join_display;
  ASSERT_TRUE(host_display.ready() && join_display.ready()) << "Xvfb did not start";
  GameProcess host("ip", host_display.name(), source_dir, host_scratch, {},
                   in_space(net.host, {"--host", "--code", "K7QX", "--record",
                                       scratch.path() + "/host.replay"}));
  ASSERT_TRUE(wait_for_output(host, "Hosting on UDP port", 20000)) << host.error_output();
  const auto started = std::chrono::steady_clock::now();
  GameProcess joiner("ip", join_display.name(), source_dir, join_scratch, {},
                     in_space(net.joiner, {"--lan", "--record", scratch.path() + "/join.replay"}));
  ASSERT_TRUE(wait_for_output(joiner, "Found on this network: K7QX at 10.232.0.1:7766", 30000))
      << joiner.output() << joiner.error_output();
  const auto found = std::chrono::steady_clock::now();
  join_display.hold_key("1", 300);
  ASSERT_TRUE(wait_for_output(joiner, "Connected: you steer the second magnet", 30000))
      << joiner.output() << joiner.error_output();
  ASSERT_TRUE(wait_for_output(host, "Connected: you steer the first magnet", 10000))
      << host.error_output();
  // For bench/README.md: how long finding and joining took.
  const auto ms = [](auto from, auto to) {
    return static_cast<long long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(to - from).count());
  };
  const auto connected = std::chrono::steady_clock::now();
  std::printf(
      "lan: listed %lld ms after the joiner started; from the key to both connected in %lld ms\n",
      ms(started, found), ms(found, connected));

  join_display.hold_key("Return", 300);
  ASSERT_TRUE(wait_for_play(host_display, host, host_scratch, 20000)) << host.error_output();
  // Each steers its own magnet, to and fro, until the host has recorded
  // play_seconds of ticks.
  const bool played =
      play_until_recorded(scratch.path() + "/host.replay", play_seconds * 60, [&](int round) {
        host_display.hold_key(round % 2 ? "Left" : "Right", 700);
        join_display.hold_key(round % 2 ? "d" : "a", 700);
        return host.running() && joiner.running();
      });
  ASSERT_TRUE(host.running() && joiner.running()) << host.error_output() << joiner.error_output();
  ASSERT_TRUE(played) << "the host recorded too few ticks";
  ASSERT_TRUE(quit_with_escape(host_display, host, 5000)) << host.error_output();
  EXPECT_EQ(host.exit_status(), 0);
  ASSERT_TRUE(joiner.wait_exit(20000)) << joiner.error_output();
  EXPECT_EQ(joiner.exit_status(), 0) << joiner.error_output();
  expect_same_online_game(scratch.path() + "/host.replay", scratch.path() + "/join.replay", scratch,
                          (play_seconds - 4) * 60);
}

}  // namespace

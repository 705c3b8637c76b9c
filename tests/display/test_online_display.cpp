// Two real games on two X displays, one hosting and one joining over
// loopback UDP through a simulated bad network, steered by xdotool through
// a pole change: both record the same game, tick for tick, and each
// recording checks identical.
#include "display_harness.h"
#include "online_recordings.h"

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

const std::string game_binary = POLARITY_BINARY;
const std::string source_dir = POLARITY_SOURCE_DIR;

// Seconds of play: a pole change comes every ten seconds or so.
constexpr int play_seconds = 30;

TEST(OnlineDisplayTest, TwoMachinesThroughABadNetworkRecordTheSameGame) {
  VirtualDisplay host_display, join_display;
  ASSERT_TRUE(host_display.ready() && join_display.ready()) << "Xvfb did not start";
  TempDir scratch;
  const int port = free_udp_port();
  ASSERT_GT(port, 0);
  const std::vector<std::string> bad_network = {"--net-lag", "50",         "--net-jitter",
                                                "10",        "--net-loss", "3"};
  std::vector<std::string> host_args = {
      "--window", "--host",   std::to_string(port),           "--code",
      "ACEF",     "--record", scratch.path() + "/host.replay"};
  std::vector<std::string> join_args = {
      "--window", "--join",   "127.0.0.1:" + std::to_string(port), "--code",
      "acef",     "--record", scratch.path() + "/join.replay"};
  host_args.insert(host_args.end(), bad_network.begin(), bad_network.end());
  join_args.insert(join_args.end(), bad_network.begin(), bad_network.end());

  // Each game's stdout, stderr and settings in a folder of its own.
  TempDir host_dir, join_dir;
  GameProcess host(game_binary, host_display.name(), source_dir, host_dir, {}, host_args);
  ASSERT_TRUE(wait_for_output(host, "Hosting on UDP port " + std::to_string(port), 15000))
      << host.error_output();
  GameProcess joiner(game_binary, join_display.name(), source_dir, join_dir, {}, join_args);
  ASSERT_TRUE(wait_for_output(joiner, "Connected: you steer the second magnet", 15000))
      << joiner.error_output();
  ASSERT_TRUE(wait_for_output(host, "Connected: you steer the first magnet", 5000))
      << host.error_output();

  // The joiner's start begins the game on both machines.
  // ENTER on the joiner's title starts the game; a press the title took
  // before it was ready is pressed again, a few times at most.
  bool begun = false;
  for (int presses = 0; presses < 4 && !begun; ++presses) {
    join_display.hold_key("Return", 300);
    begun = wait_for_output(host, "Game 1 began", 5000);
  }
  ASSERT_TRUE(begun) << host.output() << "joiner: " << joiner.output();
  ASSERT_TRUE(wait_for_play(host_display, host, host_dir, 20000))
      << host.error_output() << "joiner: " << joiner.output() << joiner.error_output();
  ASSERT_TRUE(wait_for_play(join_display, joiner, join_dir, 20000))
      << joiner.error_output() << "host: " << host.output() << host.error_output();
  // Each steers its own magnet: the host with the first player's keys, the
  // joiner with the second player's, which steer its magnet all the same.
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
  // The host leaves: both games end, the joiner once its host is gone.
  ASSERT_TRUE(quit_with_escape(host_display, host, 5000)) << host.error_output();
  EXPECT_EQ(host.exit_status(), 0);
  ASSERT_TRUE(joiner.wait_exit(20000)) << joiner.error_output();
  EXPECT_EQ(joiner.exit_status(), 0) << joiner.error_output();
  EXPECT_EQ(host.error_output().find("desync"), std::string::npos) << host.error_output();
  EXPECT_EQ(joiner.error_output().find("desync"), std::string::npos) << joiner.error_output();

  // Each recording checks identical on its own...
  for (const char *name : {"host.replay", "join.replay"}) {
    const std::string path = scratch.path() + "/" + name;
    GameProcess check(game_binary, "", source_dir, scratch, {}, {"--replay", path, "--check"});
    ASSERT_TRUE(check.wait_exit(60000)) << name;
    EXPECT_EQ(check.exit_status(), 0) << name << ": " << check.output() << check.error_output();
    EXPECT_NE(check.output().find(": identical"), std::string::npos) << check.output();
  }
  // ...and the two are the same game, tick for tick.
  const Recording at_host = read_recording(scratch.path() + "/host.replay");
  const Recording at_joiner = read_recording(scratch.path() + "/join.replay");
  EXPECT_TRUE(at_host.online && at_joiner.online);
  EXPECT_GE(at_host.ticks, (play_seconds - 5) * 60);
  const std::size_t common = std::min(at_host.steps.size(), at_joiner.steps.size());
  ASSERT_GT(common, 0u);
  bool first_moved = false, second_moved = false;
  for (std::size_t i = 0; i < common; ++i) {
    const Step &a = at_host.steps[i], &b = at_joiner.steps[i];
    ASSERT_EQ(a.kind, b.kind) << "step " << i;
    ASSERT_EQ(a.controls, b.controls) << "step " << i;
    ASSERT_EQ(a.checksum, b.checksum) << "step " << i;
    first_moved |=
        holds(a.controls, control_p1_up_left) || holds(a.controls, control_p1_down_right);
    second_moved |=
        holds(a.controls, control_p2_up_left) || holds(a.controls, control_p2_down_right);
  }
  // The host's leave reached the joiner before the host closed: both
  // ended at the agreed tick.
  EXPECT_EQ(at_host.ticks, at_joiner.ticks);
  EXPECT_TRUE(first_moved) << "the host steered the first magnet";
  EXPECT_TRUE(second_moved) << "the joiner steered the second magnet";
}

// White pixels of a shot in rows top ... bottom - 1, left of column right.
int white_in(BITMAP *shot, int top, int bottom, int right) {
  int white = 0;
  for (int y = top; y < bottom; ++y)
    for (int x = 0; x < right; ++x) {
      const Rgb c = rgb_at(shot, x, y);
      white += c.r == 255 && c.g == 255 && c.b == 255;
    }
  return white;
}

// The band of the short line (a notice) at the top, and that of the
// network line at the bottom edge.
constexpr int notice_top = 26, notice_bottom = 42;
constexpr int network_line_top = 480 - 16;

// White in a band of a display's screen now.
int white_on(const VirtualDisplay &display, const TempDir &scratch, int top, int bottom,
             int right = 640) {
  BITMAP *shot = display.grab(scratch);
  if (!shot) return -1;
  const int white = white_in(shot, top, bottom, right);
  destroy_bitmap(shot);
  return white;
}

// F2 on the joiner hands the joiner's own magnet to the partner: both
// screens say so, the partner's steering is what the joiner sends (the
// second magnet moves though no key is held, the first never does), and
// F2 again hands it back. F3 on the host shows the network line at the
// bottom edge and hides it again, and the settings file remembers it.
TEST(OnlineDisplayTest, F2HandsTheOwnMagnetToThePartnerOnBothScreensAndF3ShowsTheNetworkLine) {
  VirtualDisplay host_display, join_display;
  ASSERT_TRUE(host_display.ready() && join_display.ready()) << "Xvfb did not start";
  TempDir scratch;
  // Each game's stdout, stderr and settings apart; the recordings in scratch.
  TempDir host_dir, join_dir;
  const int port = free_udp_port();
  ASSERT_GT(port, 0);
  GameProcess host(game_binary, host_display.name(), source_dir, host_dir, {},
                   {"--window", "--host", std::to_string(port), "--code", "ACEF", "--record",
                    scratch.path() + "/host.replay"});
  ASSERT_TRUE(wait_for_output(host, "Hosting on UDP port " + std::to_string(port), 15000))
      << host.error_output();
  GameProcess joiner(game_binary, join_display.name(), source_dir, join_dir, {},
                     {"--window", "--join", "127.0.0.1:" + std::to_string(port), "--code", "ACEF",
                      "--record", scratch.path() + "/join.replay"});
  ASSERT_TRUE(wait_for_output(joiner, "Connected: you steer the second magnet", 15000))
      << joiner.error_output();
  ASSERT_TRUE(wait_for_output(host, "Connected: you steer the first magnet", 5000))
      << host.error_output();
  // ENTER on the joiner's title starts the game; a press the title took
  // before it was ready is pressed again, a few times at most.
  bool begun = false;
  for (int presses = 0; presses < 4 && !begun; ++presses) {
    join_display.hold_key("Return", 300);
    begun = wait_for_output(host, "Game 1 began", 5000);
  }
  ASSERT_TRUE(begun) << host.output() << "joiner: " << joiner.output();
  // Past the day card, on both.
  ASSERT_TRUE(wait_for_play(host_display, host, host_dir, 20000))
      << host.error_output() << "joiner: " << joiner.output() << joiner.error_output();
  ASSERT_TRUE(wait_for_play(join_display, joiner, join_dir, 20000))
      << joiner.error_output() << "host: " << host.output() << host.error_output();

  // The network line: shown after F3, gone after F3 again.
  host_display.hold_key("F3", 200);
  bool shown = false;
  for (int tries = 0; tries < 50 && !shown; ++tries, pause_ms(100))
    shown = white_on(host_display, scratch, network_line_top, 480, 400) > 100;
  EXPECT_TRUE(shown) << "no network line at the bottom edge";
  host_display.hold_key("F3", 200);
  bool hidden = false;
  for (int tries = 0; tries < 50 && !hidden; ++tries, pause_ms(100))
    hidden = white_on(host_display, scratch, network_line_top, 480, 400) < 20;
  EXPECT_TRUE(hidden) << "the network line stays after F3 again";
  host_display.hold_key("F3", 200);  // shown at the end: the file says so

  // F2 on the joiner: a line on both screens.
  join_display.hold_key("F2", 200);
  bool said[2] = {false, false};
  for (int tries = 0; tries < 50 && !(said[0] && said[1]); ++tries, pause_ms(100)) {
    said[0] = said[0] || white_on(host_display, scratch, notice_top, notice_bottom) > 100;
    said[1] = said[1] || white_on(join_display, scratch, notice_top, notice_bottom) > 100;
  }
  EXPECT_TRUE(said[0]) << "the host's screen does not say the partner steers";
  EXPECT_TRUE(said[1]) << "the joiner's screen does not say the partner steers";
  // The partner plays; nobody holds a key. Watched in the joiner's
  // recording until the partner has steered the second magnet a while.
  const std::string join_replay = scratch.path() + "/join.replay";
  bool steered = false;
  int ticks_handed_back = 0;
  for (const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(120);
       !steered && std::chrono::steady_clock::now() < give_up && joiner.running(); pause_ms(200)) {
    const Recording so_far = recording_so_far(join_replay);
    int second = 0;
    for (const Step &step : so_far.steps)
      second += step.kind == StepKind::tick && (holds(step.controls, control_p2_up_left) ||
                                                holds(step.controls, control_p2_down_right));
    steered = second > 60;
    ticks_handed_back = so_far.ticks;
  }
  ASSERT_TRUE(steered) << "the partner did not steer within 120 s: " << joiner.error_output();
  join_display.hold_key("F2", 200);
  // Handed back, the game goes on a second more before the host leaves.
  bool went_on = false;
  for (const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(120);
       !went_on && std::chrono::steady_clock::now() < give_up && joiner.running(); pause_ms(200))
    went_on = ticks_recorded_so_far(join_replay) >= ticks_handed_back + 2 * 60;
  EXPECT_TRUE(went_on) << "the game stood still after F2 again";
  ASSERT_TRUE(host.running() && joiner.running()) << host.error_output() << joiner.error_output();
  ASSERT_TRUE(quit_with_escape(host_display, host, 5000)) << host.error_output();
  ASSERT_TRUE(joiner.wait_exit(20000)) << joiner.error_output();

  for (const char *name : {"host.replay", "join.replay"}) {
    const std::string path = scratch.path() + "/" + name;
    GameProcess check(game_binary, "", source_dir, scratch, {}, {"--replay", path, "--check"});
    ASSERT_TRUE(check.wait_exit(60000)) << name;
    EXPECT_NE(check.output().find(": identical"), std::string::npos) << check.output();
  }
  // (Whether both recordings end at the same tick after an ESC is the
  // test above's to say.)
  const Recording at_joiner = read_recording(scratch.path() + "/join.replay");
  int first_steered = 0, second_steered = 0;
  for (const Step &step : at_joiner.steps) {
    if (step.kind != StepKind::tick) continue;
    first_steered +=
        holds(step.controls, control_p1_up_left) || holds(step.controls, control_p1_down_right);
    second_steered +=
        holds(step.controls, control_p2_up_left) || holds(step.controls, control_p2_down_right);
  }
  EXPECT_EQ(first_steered, 0) << "the host's magnet moved with no key held";
  EXPECT_GT(second_steered, 60) << "the partner did not steer the joiner's magnet";

  std::ifstream file(host_dir.path() + "/home/.config/polarity/polarity.cfg");
  const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("network_line = yes"), std::string::npos) << text;
}

// Occurrences of text in what a game wrote on stdout, or on stderr.
int count_in_output(GameProcess &game, const std::string &text, bool errors = false) {
  const std::string out = errors ? game.error_output() : game.output();
  int count = 0;
  for (auto at = out.find(text); at != std::string::npos; at = out.find(text, at + 1)) ++count;
  return count;
}

// A joiner that leaves the title is gone for good: the host waits for the
// next one at once, and the next gets in.
TEST(OnlineDisplayTest, AfterALostJoinerTheHostWaitsAgainAndTheNextGetsIn) {
  VirtualDisplay host_display, join_display;
  ASSERT_TRUE(host_display.ready() && join_display.ready()) << "Xvfb did not start";
  TempDir scratch;
  const int port = free_udp_port();
  ASSERT_GT(port, 0);
  GameProcess host(game_binary, host_display.name(), source_dir, scratch, {},
                   {"--window", "--host", std::to_string(port), "--code", "ACEF"});
  // Each joiner's stdout, stderr and settings apart from the host's.
  TempDir join_dirs[2];
  ASSERT_TRUE(wait_for_output(host, "Hosting on UDP port " + std::to_string(port), 15000))
      << host.error_output();
  const std::vector<std::string> join_args = {
      "--window", "--join", "127.0.0.1:" + std::to_string(port), "--code", "ACEF"};
  for (int joiner_number = 1; joiner_number <= 2; ++joiner_number) {
    SCOPED_TRACE(joiner_number);
    GameProcess joiner(game_binary, join_display.name(), source_dir, join_dirs[joiner_number - 1],
                       {}, join_args);
    ASSERT_TRUE(wait_for_output(joiner, "Connected: you steer the second magnet", 15000))
        << joiner.error_output() << host.error_output();
    // The host's own line, once for each joiner that got in.
    for (int waited = 0;
         waited < 5000 &&
         count_in_output(host, "Connected: you steer the first magnet") < joiner_number;
         waited += 100)
      pause_ms(100);
    ASSERT_EQ(count_in_output(host, "Connected: you steer the first magnet"), joiner_number)
        << host.output() << host.error_output();
    // The joiner leaves from the title.
    ASSERT_TRUE(quit_with_escape(join_display, joiner, 10000)) << joiner.error_output();
    EXPECT_EQ(joiner.exit_status(), 0) << joiner.error_output();
    for (int waited = 0;
         waited < 10000 && count_in_output(host, "the other player left", true) < joiner_number;
         waited += 100)
      pause_ms(100);
    ASSERT_EQ(count_in_output(host, "the other player left", true), joiner_number)
        << host.error_output();
    ASSERT_TRUE(host.running()) << host.error_output();
  }
  ASSERT_TRUE(quit_with_escape(host_display, host, 10000)) << host.error_output();
  EXPECT_EQ(host.exit_status(), 0);
}

TEST(OnlineCommandLineTest, WrongOnlineValuesStopWithOneLineAndStatusTwo) {
  TempDir scratch;
  const std::vector<std::vector<std::string>> lines = {
      {"--host", "65536"},
      {"--join", "127.0.0.1:0", "--code", "ACEF"},
      {"--join", "127.0.0.1"},
      {"--host", "--code", "AB"},
      {"--host", "--input-delay", "5"},
      {"--host", "--net-loss", "101"},
      {"--net-lag", "50"},
  };
  for (const std::vector<std::string> &args : lines) {
    SCOPED_TRACE(args[0] + " " + args[1]);
    // No display: the line must come before any is needed.
    GameProcess game(game_binary, "", source_dir, scratch, {}, args);
    ASSERT_TRUE(game.wait_exit(10000));
    EXPECT_EQ(game.exit_status(), 2);
    const std::string errors = game.error_output();
    ASSERT_TRUE(errors.starts_with("polarity: ")) << errors;
    EXPECT_EQ(errors.find("polarity: ", 1), std::string::npos) << "one line: " << errors;
    EXPECT_NE(errors.find("Usage: polarity"), std::string::npos) << errors;
    EXPECT_EQ(game.output(), "");
  }
}

}  // namespace

/*
 * Helpers for tests that run two real games online: a free loopback UDP port, replays read into
 * their steps and tick counts, polling of a game's stdout or stderr, and a check that two
 * recordings of one game agree. read_recording and recording_so_far decode alike, but only
 * read_recording raises gtest failures, so a file still being written can be polled with
 * recording_so_far. expect_same_online_game first has the game replay each file with --check, then
 * lines up both files' controls and checksums by tick count.
 */
#include "online_recordings.h"

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <vector>

// Binding with sin_port left 0 lets the kernel choose the port, and getsockname reads back which
// one. If socket, bind or getsockname fails, 0 is returned. The socket is closed before returning.
int free_udp_port() {
  const int fd = socket(AF_INET, SOCK_DGRAM, 0);
  if (fd < 0) return 0;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  int port = 0;
  if (bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr *>(&address), &size) == 0)
    port = ntohs(address.sin_port);
  close(fd);
  return port;
}

Recording read_recording(const std::string &path) {
  Recording recording;
  std::vector<std::uint8_t> bytes;
  std::string error;
  EXPECT_TRUE(read_replay_file(path, &bytes, &error)) << error;
  ReplayDecoder decoder(bytes);
  ReplayHeader header;
  EXPECT_TRUE(decoder.header(&header)) << decoder.error();
  recording.online = header.online;
  Step step;
  while (decoder.next(&step)) {
    recording.steps.push_back(step);
    if (step.kind == StepKind::tick) ++recording.ticks;
  }
  // next returning false is judged by ended(), so a stop before the file's proper end shows the
  // decoder's error, while the steps decoded before it are still kept.
  EXPECT_TRUE(decoder.ended()) << decoder.error();
  return recording;
}

Recording recording_so_far(const std::string &path) {
  Recording recording;
  std::vector<std::uint8_t> bytes;
  std::string error;
  // A missing file or header yields an empty recording, and a stop partway keeps the steps so far
  // with no check of ended(), since the writer may be mid-chunk.
  if (!read_replay_file(path, &bytes, &error)) return recording;
  ReplayDecoder decoder(bytes);
  ReplayHeader header;
  if (!decoder.header(&header)) return recording;
  recording.online = header.online;
  Step step;
  while (decoder.next(&step)) {
    recording.steps.push_back(step);
    if (step.kind == StepKind::tick) ++recording.ticks;
  }
  return recording;
}

bool wait_for_output(GameProcess &game, const std::string &text, int ms) {
  // The text is checked before running(), so text printed just before the game exits still counts.
  // Polls every 100 ms, so ms = 250 looks at about 0, 100 and 200 ms.
  for (int waited = 0; waited < ms; waited += 100) {
    if (game.output().find(text) != std::string::npos) return true;
    if (!game.running()) return false;
    pause_ms(100);
  }
  return false;
}

bool wait_for_error(GameProcess &game, const std::string &text, int ms) {
  for (int waited = 0; waited < ms; waited += 100) {
    if (game.error_output().find(text) != std::string::npos) return true;
    if (!game.running()) return false;
    pause_ms(100);
  }
  return false;
}

void expect_same_online_game(const std::string &host_replay, const std::string &join_replay,
                             const TempDir &scratch, int least_ticks) {
  for (const std::string &path : {host_replay, join_replay}) {
    GameProcess check(POLARITY_BINARY, "", POLARITY_SOURCE_DIR, scratch, {},
                      {"--replay", path, "--check"});
    ASSERT_TRUE(check.wait_exit(60000)) << path;
    EXPECT_EQ(check.exit_status(), 0) << path << ": " << check.output() << check.error_output();
    EXPECT_NE(check.output().find(": identical"), std::string::npos) << check.output();
  }
  const Recording at_host = read_recording(host_replay);
  const Recording at_joiner = read_recording(join_replay);
  EXPECT_TRUE(at_host.online && at_joiner.online);
  EXPECT_GE(at_host.ticks, least_ticks);
  // Both end where the host left: the same ticks, every one agreeing.
  EXPECT_EQ(at_host.ticks, at_joiner.ticks);
  // Tick for tick: the same controls, and the same checksum wherever both
  // proved the state after the same tick.
  const auto by_tick = [](const Recording &r) {
    std::vector<ControlSet> controls;
    // The key is how many ticks came before the checksum step: a checksum right after the third
    // tick goes under 3, one before any tick under 0. A later checksum at the same count
    // overwrites the earlier one.
    std::map<std::size_t, std::uint32_t> checksums;  // after the tick of that count
    for (const Step &step : r.steps) {
      if (step.kind == StepKind::tick) controls.push_back(step.controls);
      if (step.kind == StepKind::checksum) checksums[controls.size()] = step.checksum;
    }
    return std::make_pair(controls, checksums);
  };
  const auto [host_controls, host_sums] = by_tick(at_host);
  const auto [join_controls, join_sums] = by_tick(at_joiner);
  // Only the shorter prefix is compared, so the ASSERT below never indexes past either vector even
  // when the tick counts differ.
  const std::size_t common = std::min(host_controls.size(), join_controls.size());
  ASSERT_GT(common, 1u);
  for (std::size_t i = 0; i < common; ++i)
    ASSERT_EQ(host_controls[i], join_controls[i]) << "tick " << i;
  int proved = 0;
  for (const auto &[tick, sum] : host_sums) {
    const auto there = join_sums.find(tick);
    // Tick 0 holds no tick's state, and a tick past common follows controls that were never
    // compared. A tick equal to common is kept: it is the state after the last compared tick.
    if (tick == 0 || tick > common || there == join_sums.end()) continue;
    EXPECT_EQ(sum, there->second) << "after tick " << tick;
    ++proved;
  }
  EXPECT_GT(proved, 10) << "too few ticks proved by both";
}

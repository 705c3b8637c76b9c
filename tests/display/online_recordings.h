// What the tests of two real games online check alike: lines a game prints,
// the recordings they leave, and that both recordings of one online game
// agree tick for tick.
#pragma once

#include "display_harness.h"

#include "recorder/format.h"

#include <chrono>
#include <string>
#include <vector>

// A UDP port on loopback free a moment ago, from the kernel; 0 if none.
int free_udp_port();

// The steps of a recording and how many ticks it holds; gtest failures
// where it cannot be read to its end. online: its header says so.
struct Recording {
  std::vector<Step> steps;
  int ticks = 0;
  bool online = false;
};
Recording read_recording(const std::string &path);

// A recording a game is still writing, as far as the file goes now (its
// chunks reach the disk at least once a second of play); empty while there
// is no file or header yet. No gtest failures: it is read again and again.
Recording recording_so_far(const std::string &path);
inline int ticks_recorded_so_far(const std::string &path) { return recording_so_far(path).ticks; }

// Keeps steering, through steer(round) called again and again, until the
// recording at path holds ticks ticks; false when a generous bound passes or
// steer returns false first.
template <typename Steer>
bool play_until_recorded(const std::string &path, int ticks, Steer steer) {
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  for (int round = 0; std::chrono::steady_clock::now() < give_up; ++round) {
    if (ticks_recorded_so_far(path) >= ticks) return true;
    if (!steer(round)) return false;
  }
  return ticks_recorded_so_far(path) >= ticks;
}

// Polls a game's stdout (or stderr) for text; false when ms pass or the
// game ends first.
bool wait_for_output(GameProcess &game, const std::string &text, int ms);
bool wait_for_error(GameProcess &game, const std::string &text, int ms);

// Checks, as gtest failures, that each recording plays back identically
// with --check, that the host's holds at least least_ticks ticks, that both
// end at the same tick, and that every tick both recorded has
// the same controls and the same checksum wherever both proved the state.
void expect_same_online_game(const std::string &host_replay, const std::string &join_replay,
                             const TempDir &scratch, int least_ticks);

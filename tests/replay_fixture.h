// The replay tests' shared ground: a session recorded through the loops'
// own hooks, small files made by the encoder, and chunks sealed again as a
// crafted file would have them.
#pragma once

#include "controls/controls.h"
#include "game/main_loop.h"
#include "game_fixture.h"
#include "pacing/pacing.h"
#include "pause/pause.h"
#include "pictures/canvas.h"
#include "random_hands.h"
#include "recorder/format.h"
#include "recorder/game_digest.h"
#include "recorder/recorder.h"
#include "recorder/replay_folder.h"
#include "recorder/rules_start.h"
#include "replay/playback.h"
#include "replay/replay_commands.h"
#include "rules/days.h"
#include "rules/random.h"
#include "rules/rules_state.h"
#include "stop_requests/stop_requests.h"

#include <zlib.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <random>
#include <string>
#include <vector>

// Where a variable stands in the rules' list, and so in a header's rules.
template <typename T>
std::size_t rules_index(T &variable) {
  std::size_t index = 0, found = 0;
  for_each_rules_variable([&](auto &&listed) {
    if (static_cast<const void *>(&listed) == static_cast<const void *>(&variable)) found = index;
    ++index;
  });
  return found;
}

std::uint32_t float_bits(float value);

// Gives every chunk of a version 2 file the CRCs of what it holds now, as
// a crafted file would have them.
void reseal_chunks(std::vector<std::uint8_t> &bytes);

// The players' hands; and a 1 Hz beat now and then while the main thread
// is busy with a tick: it is applied at its next step.
ControlSet hands_and_beats();

// The hands and beats, with pause pressed now and then: each press pauses
// or goes on, and a paused pass runs no tick.
ControlSet hands_beats_and_pauses();

// The day card's 60 Hz beat at once, and a 1 Hz beat every fifth of them.
void card_rest(unsigned int);

// Everything a game's course depends on, to compare two runs.
struct FieldState {
  int score_now, day_now, balls_now, seconds_now, frames_now;
  bool evil, bananas, in_play;
  float money, kameli;
  std::uint32_t generator;
  std::vector<float> values;

  static FieldState now() {
    FieldState s{score,  day,     ball_count,    seconds,        frame_count,       evil_balls,
                 bnanas, running, time_is_money, time_is_kameli, game_rand_state(), {}};
    for (const Player &player : p)
      s.values.insert(s.values.end(), {player.x, player.y, player.vx, player.vy});
    for (int i = 0; i < ball_count; ++i)
      s.values.insert(s.values.end(), {b[i].x, b[i].y, b[i].vx, b[i].vy, b[i].spin});
    return s;
  }
  bool operator==(const FieldState &) const = default;
};

class ReplayTest : public GameTest {
 protected:
  void SetUp() override {
    GameTest::SetUp();
    record_sounds();
    char pattern[] = "/tmp/polarity-replay-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    scratch = pattern;
    sleep_until_beat = card_rest;
  }
  void TearDown() override {
    stop_recording_games();
    finish_recordings();
    std::filesystem::remove_all(scratch);
    GameTest::TearDown();
  }

  // Records a game of about `ticks` ticks, begun on start_day + 1, to path,
  // through the loops' hooks: random hands, random batches of 1 to 4 ticks
  // per frame, beats falling in between. Returns the state at its end.
  // With in_folder, path is a folder that gets a new file.
  FieldState record_session(const std::string &path, unsigned seed, int ticks, int start_day,
                            ControlSource source = hands_and_beats, bool in_folder = false) {
    seed_hands(seed);
    in_folder ? record_games_in(path) : record_games_to(path);
    control_source = source;
    // Whatever the last game left, as the title screen finds it.
    day = start_day;
    seconds = static_cast<int>(hands() % 1000);
    frame_count = static_cast<int>(hands() % 60);
    for (Ball &ball_entry : b) ball_entry.spin = static_cast<float>(hands() % 100000) / 7.0f;
    running = true;
    record_game_start();
    change_day_shown();
    int countdown = game_over_ticks;
    // As run_game: a stop request becomes quit between passes.
    for (int run = 0; run < ticks && !stop_requested();) {
      const int batch = 1 + static_cast<int>(hands() % 4);
      speed_count = batch;
      run += batch;
      if (!play_pass(countdown)) break;
      passes_paused += paused;
    }
    const FieldState end = FieldState::now();
    record_game_end();
    finish_recordings();
    stop_recording_games();
    control_source = read_controls;
    return end;
  }

  // Leaves the state as unlike the recorded game's start as can be: a
  // playback must set all that matters itself.
  void scramble_state() {
    reset_game_state();
    game_srand(987654321u);
    seconds = 4242;
    frame_count = 17;
    day = 9;
    score = -55;
    bnanas = false;
    evil_balls = true;
    time_is_money = 0.3f;
    for (Ball &ball_entry : b) ball_entry = Ball{1, 2, 3, 4, 5};
    for (Player &player : p) player = Player{6, 7, 8, 9, true};
  }

  PlaybackResult check(std::vector<std::uint8_t> bytes) {
    return play_replay(std::move(bytes), {nullptr, card_rest});
  }

  std::vector<std::uint8_t> file_bytes(const std::string &path) {
    std::vector<std::uint8_t> bytes;
    std::string error;
    EXPECT_TRUE(read_replay_file(path, &bytes, &error)) << error;
    return bytes;
  }

  std::string scratch;
  int passes_paused = 0;  // passes of the last recorded session that ran paused
};
// A small valid file made by the encoder: header, a card, ticks and frames,
// checksums, an end. Its pieces can be bent one at a time.
struct FileParts {
  ReplayHeader header{};
  bool with_end = true;
  std::vector<std::uint8_t> extra;  // steps' bytes in a chunk of their own after the steps
  int frames_without_checksum = 0;
};

std::vector<std::uint8_t> make_file(const FileParts &parts);

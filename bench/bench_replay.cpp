// Checking a replay against playing the same game straight: a game of random
// two-handed play (up to ten minutes; it ends at its game over), one frame per
// tick as a steady machine draws them, recorded once; the check plays it back
// from the file, the reference runs the same ticks and frames with the same
// hands and no file at all.
#include "controls/controls.h"
#include "feed/happenings_out.h"
#include "game/main_loop.h"
#include "headless.h"
#include "pacing/pacing.h"
#include "pictures/canvas.h"
#include "random_hands.h"
#include "recorder/format.h"
#include "recorder/game_digest.h"
#include "recorder/recorder.h"
#include "replay/playback.h"
#include "sound/samples.h"

#include <benchmark/benchmark.h>

#include <unistd.h>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int ten_minutes_of_ticks = 10 * 60 * ticks_per_second;

void card_rest(unsigned int) {
  ++screen_beats;
  if (hands() % 20 == 0) ++due_beats;
}

void no_sound(SAMPLE *, int, int, int, int) {}

struct Recorded {
  std::vector<std::uint8_t> bytes;
  GameStart start;
};

// Plays ticks with the hands from the state start; records them when asked.
// Returns the ticks run.
int play_straight(const GameStart &start, int ticks) {
  seed_hands(2024);
  control_source = random_hands;
  sleep_until_beat = card_rest;
  restore_game_start(start);
  quit = false;
  loop_rules = keyboard_rules_now();
  start_game(loop_rules);
  apply_happenings();
  show_day_card();
  int countdown = game_over_ticks, run = 0;
  while (run < ticks) {
    if (run % ticks_per_second == 0) ++due_beats;
    ++run;
    if (!run_tick(countdown)) break;
    draw_frame();
  }
  control_source = read_controls;
  return run;
}

const Recorded &recording() {
  static Recorded recorded;
  if (!recorded.bytes.empty()) return recorded;
  start_headless_allegro();
  // The game's own pictures, found as the game finds them.
  if (chdir(POLARITY_SOURCE_DIR) != 0) std::perror(POLARITY_SOURCE_DIR);
  std::string error;
  if (!prepare_game(&error)) std::fprintf(stderr, "%s\n", error.c_str());
  sample_player = no_sound;
  recorded.start = take_game_start();
  const std::string path = "/tmp/polarity-bench-" + std::to_string(getpid()) + ".replay";
  record_games_to(path);
  record_game_start();
  play_straight(recorded.start, ten_minutes_of_ticks);
  record_game_end();
  finish_recordings();
  stop_recording_games();
  read_replay_file(path, &recorded.bytes, &error);
  std::remove(path.c_str());
  return recorded;
}

// The reference: the same game, straight.
void BM_play_game_straight(benchmark::State &state) {
  const Recorded &recorded = recording();
  int ticks = 0;
  for (auto _ : state) ticks += play_straight(recorded.start, ten_minutes_of_ticks);
  state.counters["ticks_per_second"] = benchmark::Counter(ticks, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_play_game_straight)->Unit(benchmark::kMillisecond)->Iterations(3);

// --check's work: the same game from its file, checksums compared.
void BM_check_replay(benchmark::State &state) {
  const Recorded &recorded = recording();
  std::uint32_t ticks = 0;
  bool identical = true;
  for (auto _ : state) {
    seed_hands(2024);
    const PlaybackResult result = play_replay(recorded.bytes, {nullptr, card_rest});
    identical &= result.outcome == PlaybackResult::Outcome::identical;
    ticks += result.ticks;
  }
  if (!identical) state.SkipWithError("the replay did not check identical");
  state.counters["ticks_per_second"] = benchmark::Counter(ticks, benchmark::Counter::kIsRate);
  state.counters["file_bytes"] = static_cast<double>(recorded.bytes.size());
  state.counters["game_ticks"] = static_cast<double>(ticks / state.iterations());
}
BENCHMARK(BM_check_replay)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

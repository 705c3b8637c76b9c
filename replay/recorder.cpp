/*
 * Records each game as a replay file: the loops' hooks append steps (beats, ticks with their
 * controls, day-card steps, frames, checksums and an end) to a ReplayEncoder, and hand_off passes
 * its bytes to a ReplayWriter that writes them on its own thread. record_games_in or
 * record_games_to sets where files go. A start hook opens a file, first ending any game still
 * being recorded, and record_game_end closes it. A local game records through record_tick,
 * record_card_step, record_frame, record_beat and record_checkpoint, a network game only through
 * record_confirmed_tick.
 */
#include "replay/recorder.h"

#include "controls/controls.h"
#include "game/main_loop.h"
#include "game/state.h"
#include "game/stop_requests.h"
#include "replay/game_digest.h"
#include "replay/replay_folder.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <ctime>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Bytes reach the writer at most this often, so a crash loses at most this
// much of the game.
constexpr auto handoff_interval = std::chrono::seconds(1);

// Writes one replay file on its own thread: the main thread hands it bytes
// and never waits, except to join it once the file is closed.
class ReplayWriter {
 public:
  ReplayWriter(std::string path, std::string trim_folder)
      : path_(std::move(path)), trim_folder_(std::move(trim_folder)) {
    // Started in the body, after every member (mutex_, queue_, closing_) is initialised, since run
    // uses them at once.
    thread_ = std::thread([this] { run(); });
  }
  ~ReplayWriter() { join(); }

  // Empties the caller's vector, so the encoder's buffer starts again from nothing after each
  // hand-off.
  void post(std::vector<std::uint8_t> &bytes) {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      queue_.insert(queue_.end(), bytes.begin(), bytes.end());
    }
    bytes.clear();
    wake_.notify_one();
  }

  void close() {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      closing_ = true;
    }
    wake_.notify_one();
  }

  // The destructor calls this too, so destroying a writer blocks until run has written all that
  // was queued; a second call finds the thread no longer joinable.
  void join() {
    close();
    if (thread_.joinable()) thread_.join();
  }

 private:
  void run() {
    // When the file cannot be opened the queue is still drained, so posts never pile up and the
    // game goes on unrecorded.
    std::FILE *file = std::fopen(path_.c_str(), "wb");
    if (!file) std::fprintf(stderr, "polarity: cannot record the game to %s\n", path_.c_str());
    std::vector<std::uint8_t> chunk;
    for (bool last = false; !last;) {
      {
        std::unique_lock<std::mutex> lock(mutex_);
        wake_.wait(lock, [this] { return closing_ || !queue_.empty(); });
        // Taking the queue and reading closing_ under one lock means the last pass, after close,
        // still writes every byte posted before it.
        chunk.swap(queue_);
        last = closing_;
      }
      if (file && !chunk.empty()) {
        std::fwrite(chunk.data(), 1, chunk.size(), file);
        std::fflush(file);
      }
      chunk.clear();
    }
    if (file) std::fclose(file);
    // Only games recorded into a folder trim it, and only once this file is closed.
    if (!trim_folder_.empty()) trim_replays(trim_folder_, kept_recent_replays);
  }

  std::string path_, trim_folder_;
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::vector<std::uint8_t> queue_;
  bool closing_ = false;
};

enum class Destination { none, folder, file };
// Read only when a game starts, so a change of destination applies from the next game.
Destination destination = Destination::none;
std::string destination_path;

// The game being recorded.
struct Recording {
  ReplayEncoder encoder;
  std::unique_ptr<ReplayWriter> writer;
  std::uint32_t ticks = 0;
  int highest_day = 0;
  // Checksum steps are added straight to the encoder, not through add, so they never count here.
  int ticks_since_checksum = 0;
  int steps_since_checksum = 0;
  ControlSet last_tick_controls = 0;
  bool controls_changed = false;  // this tick's controls differ from the last's
  bool confirmed_only = false;    // a network game's: the loops' hooks record nothing
  Clock::time_point last_handoff = Clock::now();
};
std::optional<Recording> recording;

// Writers of finished games, closing on their own.
std::vector<std::unique_ptr<ReplayWriter>> closing_writers;

void hand_off(bool now) {
  // Unless now, fewer than handoff_interval since the last hand-off leaves the steps in the
  // encoder for later.
  if (!now && Clock::now() - recording->last_handoff < handoff_interval) return;
  recording->encoder.flush();
  recording->writer->post(recording->encoder.bytes());
  recording->last_handoff = Clock::now();
}

void add(const Step &step) {
  recording->encoder.add(step);
  ++recording->steps_since_checksum;
}

}  // namespace

void record_games_in(const std::string &folder) {
  destination = Destination::folder;
  destination_path = folder;
}

void record_games_to(const std::string &path) {
  destination = Destination::file;
  destination_path = path;
}

void stop_recording_games() { destination = Destination::none; }

void finish_recordings() {
  if (recording) record_game_end();
  // Destroying each writer joins its thread, so this returns only once every file is written and
  // closed.
  closing_writers.clear();
}

namespace {

void start_recording(bool online) {
  // Ends the game before the destination check, so a game left open when recording stopped is
  // still closed.
  if (recording) record_game_end();
  if (destination == Destination::none) return;
  // The last game's file is closed by now, after a title screen; a game
  // that replaces it in the same file must find it so.
  closing_writers.clear();
  std::string path = destination_path, trim_folder;
  const std::time_t now = std::time(nullptr);
  if (destination == Destination::folder) {
    std::string problem;
    path = new_replay_path(destination_path, now, &problem);
    if (path.empty()) {
      std::fprintf(stderr, "polarity: cannot record the game: %s\n", problem.c_str());
      // Without a path no recording starts, and every hook returns at once until the next start.
      return;
    }
    trim_folder = destination_path;
  }
  recording.emplace();
  recording->writer = std::make_unique<ReplayWriter>(path, trim_folder);
  ReplayHeader header{};
  header.started_at = static_cast<std::int64_t>(now);
  header.pictures = picture_sizes();
  header.start = take_game_start();
  header.online = online;
  recording->confirmed_only = online;
  recording->encoder.header(header);
  // The header reaches the writer at once, so a game that ends early still leaves a file that
  // starts with it.
  hand_off(true);
}

}  // namespace

void record_game_start() { start_recording(false); }

void record_online_game_start() { start_recording(true); }

// Network games only: a beat, if any, then the tick and its frame, so the steps run in the order a
// local game's hooks give.
void record_confirmed_tick(ControlSet both, bool beat_before, std::uint32_t checksum_after) {
  if (!recording) return;
  if (beat_before) add({StepKind::beat});
  add({StepKind::tick, both});
  add({StepKind::frame});
  const bool changed = both != recording->last_tick_controls;
  recording->last_tick_controls = both;
  ++recording->ticks;
  recording->highest_day = std::max(recording->highest_day, day);
  // When changed is true the || skips the increment, but the counter is reset anyway.
  if (changed || ++recording->ticks_since_checksum >= ticks_per_second ||
      recording->steps_since_checksum >= recorder_checksum_steps) {
    recording->encoder.add({StepKind::checksum, 0, checksum_after});
    recording->ticks_since_checksum = 0;
    recording->steps_since_checksum = 0;
  }
  hand_off(false);
}

void record_tick() {
  // The checksum for this tick is left to record_checkpoint, which reads controls_changed.
  if (!recording || recording->confirmed_only) return;
  add({StepKind::tick, controls});
  recording->controls_changed = controls != recording->last_tick_controls;
  recording->last_tick_controls = controls;
  ++recording->ticks;
  ++recording->ticks_since_checksum;
}

void record_card_step() {
  if (!recording || recording->confirmed_only) return;
  add({StepKind::card, controls});
  hand_off(false);
}

void record_frame() {
  if (recording && !recording->confirmed_only) add({StepKind::frame});
}

void record_beat() {
  if (recording && !recording->confirmed_only) add({StepKind::beat});
}

void record_checkpoint() {
  if (!recording || recording->confirmed_only) return;
  recording->highest_day = std::max(recording->highest_day, day);
  // Once a second, and after each tick whose controls changed, so that a
  // playback that goes otherwise names the tick where it began.
  const bool due = recording->controls_changed ||
                   recording->ticks_since_checksum >= ticks_per_second ||
                   recording->steps_since_checksum >= recorder_checksum_steps;
  // Cleared whether or not a checksum follows, so each change of controls prompts exactly one.
  recording->controls_changed = false;
  if (!due) return;
  recording->encoder.add({StepKind::checksum, 0, state_checksum()});
  recording->ticks_since_checksum = 0;
  recording->steps_since_checksum = 0;
  hand_off(false);
}

void record_game_end() {
  if (!recording) return;
  recording->highest_day = std::max(recording->highest_day, day);
  recording->encoder.add({StepKind::checksum, 0, state_checksum()});
  Step end{StepKind::end};
  // A stop request outranks quit, which outranks game over.
  end.end.reason = stop_request ? EndReason::stopped
                   : quit       ? EndReason::quit
                                : EndReason::game_over;
  end.end.ticks = recording->ticks;
  end.end.highest_day = recording->highest_day;
  end.end.final_score = score;
  recording->encoder.add(end);
  // Handing off before close puts the last bytes in the queue first, so the writer's final pass
  // writes them.
  hand_off(true);
  recording->writer->close();
  // Kept alive in closing_writers so its thread can finish without the main thread waiting.
  closing_writers.push_back(std::move(recording->writer));
  recording.reset();
}

#include "recorder/recorder.h"

#include "pacing/pacing.h"
#include "pictures/canvas.h"
#include "recorder/file_calls.h"
#include "recorder/game_digest.h"
#include "recorder/replay_folder.h"
#include "recorder/rules_start.h"
#include "stop_requests/stop_requests.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto handoff_interval = std::chrono::seconds(1);

// Where a writer puts its file: a path given, replaced by each game, or a
// new file in a folder, named by the game's start and never replacing one.
struct FileChoice {
  std::string path;  // the file, or the folder when started_at is set
  bool in_folder;    // a new file in path, named by started_at
  std::time_t started_at;
};

// Writes one replay file on its own thread: the main thread hands it whole
// chunks and never waits, except to join it once the file is closed. The
// first call that fails gives one line on stderr; the writer then writes
// nothing more and leaves the file only as far as it reads cleanly.
class ReplayWriter {
 public:
  ReplayWriter(FileChoice choice, std::string trim_folder)
      : choice_(std::move(choice)), trim_folder_(std::move(trim_folder)) {
    thread_ = std::thread([this] { run(); });
  }
  ~ReplayWriter() { join(); }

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

  void join() {
    close();
    if (thread_.joinable()) thread_.join();
  }

  // True once a call failed: nothing more reaches the file.
  bool failed() const { return failed_; }

 private:
  std::FILE *open() {
    if (!choice_.in_folder) {
      path_ = choice_.path;
      return replay_file_calls.open(path_.c_str(), "wb");
    }
    for (int copy = 1;; ++copy) {
      path_ = replay_file_path(choice_.path, choice_.started_at, copy);
      std::FILE *file = replay_file_calls.open(path_.c_str(), "wbx");
      if (file || errno != EEXIST || copy == most_replay_copies) return file;
    }
  }

  void fail(int error) {
    if (failed_) return;
    failed_ = true;
    const std::string reason =
        !opened_once_ && error == replay_in_use
            ? "another copy of the game is recording to it; this game is not recorded"
        : !opened_once_ && error == replay_not_regular
            ? "not a regular file"
            : std::error_code(error, std::generic_category()).message();
    std::fprintf(stderr, "polarity: replay not kept: %s: %s\n", path_.c_str(), reason.c_str());
  }

  // After a failure: the file back to its last whole chunk, kept when it
  // reads cleanly that far, else removed.
  void salvage() {
    replay_file_calls.cut(path_.c_str(), static_cast<long long>(kept_));
    std::vector<std::uint8_t> bytes;
    std::string problem;
    const bool readable = kept_ > 0 && read_replay_file(path_, &bytes, &problem) &&
                          replay_reads_cleanly(std::move(bytes));
    if (!readable) std::remove(path_.c_str());
  }

  void run() {
    std::FILE *file = open();
    if (!file) fail(errno);
    const bool opened = file != nullptr;
    opened_once_ = opened;
    std::vector<std::uint8_t> chunk;
    for (bool last = false; !last;) {
      {
        std::unique_lock<std::mutex> lock(mutex_);
        wake_.wait(lock, [this] { return closing_ || !queue_.empty(); });
        chunk.swap(queue_);
        last = closing_;
      }
      if (file && !chunk.empty()) {
        if (replay_file_calls.write(chunk.data(), chunk.size(), file) != chunk.size() ||
            replay_file_calls.flush(file) != 0) {
          fail(errno);
          replay_file_calls.close(file);
          file = nullptr;
        } else {
          kept_ += chunk.size();
        }
      }
      chunk.clear();
    }
    if (file && replay_file_calls.close(file) != 0) fail(errno);
    if (opened && failed_) salvage();
    if (!trim_folder_.empty()) trim_replays(trim_folder_, kept_recent_replays);
  }

  FileChoice choice_;
  std::string path_, trim_folder_;
  std::size_t kept_ = 0;  // bytes written and flushed: whole chunks
  bool opened_once_ = false;
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::vector<std::uint8_t> queue_;
  bool closing_ = false;
  std::atomic<bool> failed_{false};
};

enum class Destination { none, folder, file };
Destination destination = Destination::none;
std::string destination_path;

// The game being recorded.
struct Recording {
  ReplayEncoder encoder;
  std::unique_ptr<ReplayWriter> writer;
  std::uint32_t ticks = 0;
  int highest_day = 0;
  int ticks_since_checksum = 0;
  int steps_since_checksum = 0;
  // Ticks and day-card steps (each a 60th of a second of play) not yet
  // handed to the writer.
  int beats_since_handoff = 0;
  Clock::time_point last_handoff = Clock::now();
  ControlSet last_tick_controls = 0;
  bool controls_changed = false;  // this tick's controls differ from the last's
  bool confirmed_only = false;    // a network game's: the loops' hooks record nothing
};
std::optional<Recording> recording;

// Writers of finished games, closing on their own.
std::vector<std::unique_ptr<ReplayWriter>> closing_writers;

// Lets the writer close the file on its own.
void let_close() {
  recording->writer->close();
  closing_writers.push_back(std::move(recording->writer));
  recording.reset();
}

// Hands the steps so far to the writer as one chunk. A writer that failed
// has said so: the game is no longer recorded.
void hand_off() {
  if (recording->writer->failed()) return let_close();
  recording->encoder.flush();
  recording->writer->post(recording->encoder.bytes());
  recording->beats_since_handoff = 0;
  recording->last_handoff = Clock::now();
}

// At least once a second of play, so that a crash loses at most that: a
// second's worth of ticks and card steps, or a second on the clock when the
// loop falls behind (a slow machine drops day-card beats).
bool hand_off_due() {
  return recording->beats_since_handoff >= ticks_per_second ||
         Clock::now() - recording->last_handoff >= handoff_interval;
}

void hand_off_when_due() {
  if (hand_off_due()) hand_off();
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

std::string recording_folder() {
  if (destination == Destination::none) return "";
  if (destination == Destination::folder) return destination_path;
  const std::string folder = std::filesystem::path(destination_path).parent_path().string();
  return folder.empty() ? "." : folder;
}

void finish_recordings() {
  if (recording) record_game_end();
  closing_writers.clear();
}

namespace {

void start_recording(bool online) {
  if (recording) record_game_end();
  if (destination == Destination::none) return;
  // The last game's file is closed by now, after a title screen; a game
  // that replaces it in the same file must find it so.
  closing_writers.clear();
  const std::time_t now = std::time(nullptr);
  FileChoice choice{destination_path, destination == Destination::folder, now};
  std::string trim_folder;
  if (choice.in_folder) {
    std::string problem;
    if (!make_replay_folder(destination_path, &problem)) {
      std::fprintf(stderr, "polarity: cannot record the game: %s\n", problem.c_str());
      return;
    }
    trim_folder = destination_path;
  }
  recording.emplace();
  recording->writer = std::make_unique<ReplayWriter>(choice, trim_folder);
  ReplayHeader header{};
  header.started_at = static_cast<std::int64_t>(now);
  header.pictures = picture_sizes();
  header.rules = take_rules_start();
  header.online = online;
  recording->confirmed_only = online;
  recording->encoder.header(header);
  hand_off();
}

}  // namespace

void record_game_start() { start_recording(false); }

void record_online_game_start() { start_recording(true); }

void record_confirmed_tick(ControlSet both, bool beat_before, std::uint32_t checksum_after) {
  if (!recording) return;
  if (beat_before) add({StepKind::beat});
  add({StepKind::tick, both});
  add({StepKind::frame});
  const bool changed = both != recording->last_tick_controls;
  recording->last_tick_controls = both;
  ++recording->ticks;
  recording->highest_day = std::max(recording->highest_day, day);
  // Both machines must write the same steps: a hand-off, with the checksum
  // that ends each chunk proven, every second of confirmed ticks, never by
  // the clock (confirmed ticks come at the pace of play anyway).
  const bool hand_off_now = ++recording->beats_since_handoff >= ticks_per_second;
  if (changed || ++recording->ticks_since_checksum >= ticks_per_second ||
      recording->steps_since_checksum >= recorder_checksum_steps || hand_off_now) {
    recording->encoder.add({StepKind::checksum, 0, checksum_after});
    recording->ticks_since_checksum = 0;
    recording->steps_since_checksum = 0;
  }
  if (hand_off_now) hand_off();
}

void record_tick(ControlSet fed) {
  if (!recording || recording->confirmed_only) return;
  add({StepKind::tick, fed});
  recording->controls_changed = fed != recording->last_tick_controls;
  recording->last_tick_controls = fed;
  ++recording->ticks;
  ++recording->ticks_since_checksum;
  ++recording->beats_since_handoff;
}

void record_card_step(ControlSet fed) {
  if (!recording || recording->confirmed_only) return;
  // A card that a tick's new day began may find a second's worth waiting.
  hand_off_when_due();
  if (!recording) return;
  add({StepKind::card, fed});
  ++recording->beats_since_handoff;
  hand_off_when_due();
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
  // playback that goes otherwise names the tick where it began; and before
  // each hand-off, so that each chunk ends proven.
  const bool due = recording->controls_changed ||
                   recording->ticks_since_checksum >= ticks_per_second ||
                   recording->steps_since_checksum >= recorder_checksum_steps || hand_off_due();
  recording->controls_changed = false;
  if (!due) return;
  recording->encoder.add({StepKind::checksum, 0, replay_state_checksum(replay_version)});
  recording->ticks_since_checksum = 0;
  recording->steps_since_checksum = 0;
  hand_off_when_due();
}

void record_game_end() {
  if (!recording) return;
  if (recording->writer->failed()) return let_close();
  recording->highest_day = std::max(recording->highest_day, day);
  recording->encoder.add({StepKind::checksum, 0, replay_state_checksum(replay_version)});
  Step end{StepKind::end};
  end.end.reason = stop_request ? EndReason::stopped
                   : quit       ? EndReason::quit
                                : EndReason::game_over;
  end.end.ticks = recording->ticks;
  end.end.highest_day = recording->highest_day;
  end.end.final_score = score;
  recording->encoder.add(end);
  recording->encoder.flush();
  recording->writer->post(recording->encoder.bytes());
  let_close();
}

// The replay writer: a write, flush or close that fails (a full disk, a
// failing one) gives one line, stops the recording and leaves a file that
// checks as far as it goes, or none; a new file never replaces another
// game's; and the steps reach the writer at least once a second of play,
// so that a crash at any moment, in a day card too, leaves a file that
// checks identical as far as it goes.
#include "recorder/file_calls.h"
#include "replay_fixture.h"

#include <atomic>
#include <cerrno>
#include <mutex>
#include <thread>

namespace {

enum class Call { open, write, flush, close };

// Which call fails, and how; the calls made; what reached the file.
struct Faults {
  Call failing = Call::open;
  // The first call of that kind once this many bytes reached the file
  // fails; -1: none. Bytes, not calls: the writer merges what waits.
  long after_bytes = -1;
  int error = 0;
  std::atomic<int> calls[4] = {};
  std::atomic<int> writes_after_failure{0};
  std::atomic<bool> failed{false};
  std::mutex mutex;
  std::vector<std::uint8_t> written;  // every byte written, in order
  std::string raced_path;             // open: another game takes this name first
};
Faults *faults = nullptr;

bool fails(Call call) {
  ++faults->calls[static_cast<int>(call)];
  std::size_t written;
  {
    const std::lock_guard<std::mutex> lock(faults->mutex);
    written = faults->written.size();
  }
  if (faults->failing != call || faults->failed || faults->after_bytes < 0 ||
      written < static_cast<std::size_t>(faults->after_bytes))
    return false;
  faults->failed = true;
  return true;
}

std::FILE *fake_open(const char *path, const char *mode) {
  // Another game, started the same second, creates the name first.
  if (!faults->raced_path.empty() && faults->raced_path == path) {
    std::FILE *other = std::fopen(path, "w");
    std::fputs("another game", other);
    std::fclose(other);
    faults->raced_path.clear();
  }
  if (fails(Call::open)) {
    errno = faults->error;
    return nullptr;
  }
  return library_file_calls.open(path, mode);
}

std::size_t fake_write(const void *data, std::size_t size, std::FILE *file) {
  if (faults->failed) ++faults->writes_after_failure;
  const bool fail = fails(Call::write);
  // A full disk takes part of the bytes.
  const std::size_t taken = fail ? size / 2 : size;
  const std::size_t done = library_file_calls.write(data, taken, file);
  {
    const std::lock_guard<std::mutex> lock(faults->mutex);
    const auto *bytes = static_cast<const std::uint8_t *>(data);
    faults->written.insert(faults->written.end(), bytes, bytes + done);
  }
  if (fail) errno = faults->error;
  return done;
}

int fake_flush(std::FILE *file) {
  if (fails(Call::flush)) {
    errno = faults->error;
    return EOF;
  }
  return library_file_calls.flush(file);
}

int fake_close(std::FILE *file) {
  const int result = library_file_calls.close(file);
  if (fails(Call::close)) {
    errno = faults->error;
    return EOF;
  }
  return result;
}

// The hands and beats, waiting every second of play (up to 2 s) until the
// writer has written something since the last wait, so that a session's
// hand-offs reach the file in several writes however the threads run.
int calls_since_wait = 0, writes_seen = 0;
ControlSet hands_waiting_for_the_writer() {
  if (++calls_since_wait >= ticks_per_second && !faults->failed) {
    calls_since_wait = 0;
    for (int waited = 0; waited < 2000 && !faults->failed &&
                         faults->calls[static_cast<int>(Call::write)] == writes_seen;
         ++waited)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    writes_seen = faults->calls[static_cast<int>(Call::write)];
  }
  return hands_and_beats();
}

class ReplayWriterTest : public ReplayTest {
 protected:
  void SetUp() override {
    ReplayTest::SetUp();
    faults = &plan;
    replay_file_calls = {fake_open, fake_write, fake_flush, fake_close, library_file_calls.cut};
  }
  void TearDown() override {
    ReplayTest::TearDown();
    replay_file_calls = library_file_calls;
    faults = nullptr;
  }
  Faults plan;
};

// Each chunk of a file: where it ends, and the ticks and day-card steps in it.
struct Chunk {
  std::size_t end;
  int beats;
  bool ends_in_card;  // its last tick or card step is a card step
};

std::vector<Chunk> chunks_of(const std::vector<std::uint8_t> &bytes) {
  ReplayDecoder header_reader(bytes);
  ReplayHeader header;
  EXPECT_TRUE(header_reader.header(&header)) << header_reader.error();
  const std::size_t header_end = header_reader.position() + 4;
  std::vector<Chunk> chunks;
  for (std::size_t at = header_end; at + 8 <= bytes.size();) {
    const std::size_t length = bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16;
    const std::size_t end = at + 12 + length;
    std::vector<std::uint8_t> alone(bytes.begin(), bytes.begin() + header_end);
    alone.insert(alone.end(), bytes.begin() + at, bytes.begin() + end);
    ReplayDecoder decoder(alone);
    EXPECT_TRUE(decoder.header(&header));
    Chunk chunk{end, 0, false};
    Step step;
    while (decoder.next(&step)) {
      if (step.kind == StepKind::tick || step.kind == StepKind::card) {
        ++chunk.beats;
        chunk.ends_in_card = step.kind == StepKind::card;
      }
    }
    EXPECT_EQ(decoder.error(), "");
    chunks.push_back(chunk);
    at = end;
  }
  return chunks;
}

TEST_F(ReplayWriterTest, AFailedCallIsReportedOnceAndLeavesACheckableFileOrNone) {
  // Past the header (about 6 KB) and a few seconds of play.
  const long in_play = static_cast<long>(rules_state_size()) + 400;
  struct Case {
    const char *what;
    Call call;
    long after_bytes;
    int error;
    bool file_left;  // false: none may be left
  };
  const Case cases[] = {
      {"cannot create", Call::open, 0, EACCES, false},
      {"disk full at the header", Call::write, 0, ENOSPC, false},
      {"disk full in play", Call::write, in_play, ENOSPC, true},
      {"I/O error at the header's flush", Call::flush, 0, EIO, false},
      {"I/O error at a flush in play", Call::flush, in_play, EIO, true},
      {"I/O error at the close", Call::close, 0, EIO, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = scratch + "/faulty.replay";
    std::filesystem::remove(path);
    plan.written.clear();
    plan.failing = c.call;
    plan.after_bytes = c.after_bytes;
    plan.error = c.error;
    plan.failed = false;
    plan.writes_after_failure = 0;
    for (auto &count : plan.calls) count = 0;
    ::testing::internal::CaptureStderr();
    calls_since_wait = writes_seen = 0;
    record_session(path, 71, 900, 0, hands_waiting_for_the_writer);
    const std::string said = ::testing::internal::GetCapturedStderr();
    const std::string reason = std::error_code(c.error, std::generic_category()).message();
    EXPECT_EQ(said, "polarity: replay not kept: " + path + ": " + reason + "\n");
    // Recording stopped: nothing more was written.
    EXPECT_EQ(plan.writes_after_failure, 0);
    if (!std::filesystem::exists(path)) {
      EXPECT_FALSE(c.file_left);
      continue;
    }
    EXPECT_TRUE(c.file_left) << std::filesystem::file_size(path) << " bytes left";
    // Cut back to its last whole chunk.
    const std::vector<std::uint8_t> left = file_bytes(path);
    const std::vector<Chunk> chunks = chunks_of(left);
    ASSERT_FALSE(chunks.empty());
    EXPECT_EQ(chunks.back().end, left.size());
    scramble_state();
    const PlaybackResult result = check(file_bytes(path));
    EXPECT_EQ(result.outcome, PlaybackResult::Outcome::identical) << result.problem;
    EXPECT_GT(result.ticks, 0u);
    if (c.call != Call::close) {
      EXPECT_FALSE(result.finished);
      EXPECT_LT(result.ticks, 900u);
    }
  }
}

TEST_F(ReplayWriterTest, ANewFileNeverReplacesAnotherGames) {
  const std::string folder = scratch + "/replays";
  // Another game takes the name between its choice and its creation; then
  // a second game in the same folder.
  plan.raced_path = replay_file_path(folder, std::time(nullptr), 1);
  ::testing::internal::CaptureStderr();
  record_session(folder, 81, 300, 0, hands_and_beats, true);
  record_session(folder, 82, 300, 0, hands_and_beats, true);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  std::vector<std::string> files;
  for (const auto &entry : std::filesystem::directory_iterator(folder))
    files.push_back(entry.path().string());
  std::sort(files.begin(), files.end());
  ASSERT_EQ(files.size(), 3u);
  int games = 0, others = 0;
  for (const std::string &file : files) {
    std::ifstream in(file);
    std::string first;
    std::getline(in, first);
    if (first == "another game") {
      ++others;
      continue;
    }
    scramble_state();
    const PlaybackResult result = check(file_bytes(file));
    games += result.outcome == PlaybackResult::Outcome::identical && result.finished;
  }
  EXPECT_EQ(others, 1) << "another game's file was overwritten";
  EXPECT_EQ(games, 2);
  // The raced name's game went to the next copy.
  EXPECT_GE(
      std::count_if(files.begin(), files.end(),
                    [](const std::string &f) { return f.find("-2.replay") != std::string::npos; }),
      1);
}

// The day card as the game paces it: a 1 Hz beat every 60 steps.
int card_steps = 0;
void paced_card_rest(unsigned int) {
  ++screen_beats;
  if (++card_steps % ticks_per_second == 0) ++due_beats;
}

TEST_F(ReplayWriterTest, ACrashAtAnyMomentLosesAtMostASecondAndChecksAsFarAsItGoes) {
  // A game that starts at day 11, with its day card paced as in the game,
  // and meets more cards on the way.
  sleep_until_beat = paced_card_rest;
  card_steps = 0;
  const std::string path = scratch + "/crash.replay";
  record_session(path, 91, 1200, 10);
  const std::vector<std::uint8_t> bytes = file_bytes(path);
  ASSERT_EQ(plan.written, bytes);

  const std::vector<Chunk> chunks = chunks_of(bytes);
  ASSERT_GT(chunks.size(), 20u);
  int in_card = 0;
  for (std::size_t i = 0; i < chunks.size(); ++i) {
    SCOPED_TRACE(i);
    // What a crash right before the hand-off loses: at most a second.
    EXPECT_LE(chunks[i].beats, ticks_per_second);
    EXPECT_GE(chunks[i].beats, 1);
    in_card += chunks[i].ends_in_card;
    // The file as a crash after this hand-off leaves it, or inside the
    // next one's write.
    const std::size_t cut = chunks[i].end;
    for (std::size_t keep : {cut, i % 4 ? cut : std::min(cut + 9, bytes.size())}) {
      scramble_state();
      const PlaybackResult result = check({bytes.begin(), bytes.begin() + keep});
      EXPECT_EQ(result.outcome, PlaybackResult::Outcome::identical)
          << keep << " bytes: " << result.problem;
      EXPECT_EQ(result.finished, keep == bytes.size());
    }
  }
  EXPECT_GE(in_card, 2) << "no crash moment fell in a day card";
}

// A network game's file holds its confirmed ticks: both machines must write
// the very same bytes, so a chunk is handed off after each 60 confirmed
// ticks, never by the clock; and a checksum follows every tick whose
// controls changed, so that a playback that goes otherwise names its tick.
TEST_F(ReplayWriterTest, AnOnlineFileIsHandedOffEverySecondOfTicksWithAChecksumAtEachChange) {
  const std::string path = scratch + "/online.replay";
  record_games_to(path);
  running = true;
  record_online_game_start();
  constexpr std::uint32_t ticks = 1000;
  // Controls held for stretches of 1 to 90 ticks; a checksum that names
  // its tick.
  const auto controls_at = [](std::uint32_t t) {
    const std::uint32_t stretch = t < 300 ? t / 3 : t < 700 ? t / 90 : t / 17;
    return static_cast<ControlSet>(stretch % 5);
  };
  const auto checksum_after = [](std::uint32_t t) { return 0x9e3779b9u * (t + 1); };
  for (std::uint32_t t = 0; t < ticks; ++t)
    record_confirmed_tick(controls_at(t), t % ticks_per_second == 17, checksum_after(t));
  record_game_end();
  finish_recordings();
  stop_recording_games();

  const std::vector<std::uint8_t> bytes = file_bytes(path);
  const std::vector<Chunk> chunks = chunks_of(bytes);
  ASSERT_EQ(chunks.size(), (ticks + ticks_per_second - 1) / ticks_per_second);
  for (std::size_t i = 0; i + 1 < chunks.size(); ++i)
    EXPECT_EQ(chunks[i].beats, ticks_per_second) << "chunk " << i;
  EXPECT_EQ(chunks.back().beats, static_cast<int>(ticks % ticks_per_second));

  ReplayDecoder decoder(bytes);
  ReplayHeader header;
  ASSERT_TRUE(decoder.header(&header)) << decoder.error();
  EXPECT_TRUE(header.online);
  std::vector<Step> steps;
  for (Step step; decoder.next(&step);) steps.push_back(step);
  ASSERT_EQ(decoder.error(), "");
  std::uint32_t tick = 0, changes = 0;
  ControlSet before = 0;
  for (std::size_t i = 0; i < steps.size(); ++i) {
    if (steps[i].kind != StepKind::tick) continue;
    SCOPED_TRACE(tick);
    ASSERT_EQ(steps[i].controls, controls_at(tick));
    if (steps[i].controls != before) {
      ++changes;
      ASSERT_LT(i + 2, steps.size());
      EXPECT_EQ(steps[i + 1].kind, StepKind::frame);
      EXPECT_EQ(steps[i + 2].kind, StepKind::checksum) << "no checksum after a change";
      EXPECT_EQ(steps[i + 2].checksum, checksum_after(tick));
    }
    before = steps[i].controls;
    ++tick;
  }
  EXPECT_EQ(tick, ticks);
  EXPECT_GT(changes, 100u);
}

}  // namespace

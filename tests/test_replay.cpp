// Replays: a session recorded through the loops' own hooks plays back to
// the same state at every checksum; a changed control is found at its tick;
// every kind of bad file is refused with its own line; and thousands of
// mutated files are played without a crash.
#include "controls/controls.h"
#include "game/days.h"
#include "game/main_loop.h"
#include "game/pacing.h"
#include "game/random.h"
#include "game/state.h"
#include "game_fixture.h"
#include "pause/pause.h"
#include "random_hands.h"
#include "replay/format.h"
#include "replay/game_digest.h"
#include "replay/playback.h"
#include "replay/recorder.h"
#include "replay/replay_folder.h"

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

// The players' hands; and a 1 Hz beat now and then while the main thread
// is busy with a tick: it is applied at its next step.
ControlSet hands_and_beats() {
  if (hands() % 45 == 0) ++due_beats;
  return random_hands();
}

// The hands and beats, with pause pressed now and then: each press pauses
// or goes on, and a paused pass runs no tick.
ControlSet hands_beats_and_pauses() {
  const ControlSet held = hands_and_beats();
  return hands() % 97 == 0 ? static_cast<ControlSet>(held | control_bit(control_pause)) : held;
}

// The hands and the pauses, the beats made by the game's own clock from
// the 60 Hz timer: one timer beat after each gathering in play, and ten
// seconds of them after each in a pause, which the clock must not count.
// A press of pause (never two gatherings running) pauses or goes on as
// this gathering is taken.
ControlSet hands_pauses_and_the_clock() {
  static bool pressed_last = false;
  const ControlSet held = random_hands();
  const bool press = hands() % 97 == 0 && !pressed_last;
  pressed_last = press;
  const bool paused_after = paused != press;
  timer_beats += paused_after ? 10 * ticks_per_second : 1;
  return press ? static_cast<ControlSet>(held | control_bit(control_pause)) : held;
}

// The day card's 60 Hz beat at once, and a 1 Hz beat every fifth of them.
void card_rest(unsigned int) {
  ++screen_beats;
  if (hands() % 5 == 0) ++due_beats;
}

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
  FieldState record_session(const std::string &path, unsigned seed, int ticks, int start_day,
                            ControlSource source = hands_and_beats) {
    seed_hands(seed);
    record_games_to(path);
    control_source = source;
    // Whatever the last game left, as the title screen finds it.
    day = start_day;
    seconds = static_cast<int>(hands() % 1000);
    frame_count = static_cast<int>(hands() % 60);
    for (Ball &ball_entry : b) ball_entry.spin = static_cast<float>(hands() % 100000) / 7.0f;
    running = true;
    record_game_start();
    change_day();
    int countdown = game_over_ticks;
    for (int run = 0; run < ticks && !quit;) {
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

TEST_F(ReplayTest, ARecordedSessionPlaysBackToTheSameStateAtEveryChecksum) {
  struct Case {
    unsigned seed;
    int ticks, start_day;
  };
  // Day 1 as a game begins; day 41, whose many balls and strong magnets
  // bring a new day (a card inside a tick) or a game over within the run.
  for (const Case c : {Case{11, 3000, 0}, Case{12, 3000, 40}}) {
    SCOPED_TRACE(c.seed);
    const std::string path = scratch + "/session.replay";
    const FieldState recorded = record_session(path, c.seed, c.ticks, c.start_day);
    if (c.start_day > 0) {
      EXPECT_TRUE(recorded.day_now != c.start_day + 1 || !recorded.in_play)
          << "the session met neither a new day nor a game over";
    }

    scramble_state();
    const PlaybackResult result = check(file_bytes(path));
    EXPECT_EQ(result.outcome, PlaybackResult::Outcome::identical) << result.problem;
    EXPECT_TRUE(result.finished);
    EXPECT_GT(result.ticks, static_cast<std::uint32_t>(game_over_ticks));
    EXPECT_EQ(result.final_score, recorded.score_now);
    // The whole field, not only the checksums, came out the same.
    running = recorded.in_play;
    EXPECT_TRUE(FieldState::now() == recorded);
  }
}

TEST_F(ReplayTest, ASessionWithPausesPlaysBackToTheSameState) {
  // The pauses are not in the file: a playback runs the ticks that ran,
  // with the beats that fell meanwhile, and never pauses itself.
  const std::string path = scratch + "/paused.replay";
  const FieldState recorded = record_session(path, 31, 3000, 0, hands_beats_and_pauses);
  ASSERT_GT(passes_paused, 100) << "the session hardly paused";

  scramble_state();
  const PlaybackResult result = check(file_bytes(path));
  EXPECT_EQ(result.outcome, PlaybackResult::Outcome::identical) << result.problem;
  EXPECT_FALSE(paused);
  running = recorded.in_play;
  EXPECT_TRUE(FieldState::now() == recorded);
}

TEST_F(ReplayTest, ASessionWithLongPausesOnTheGamesClockPlaysBackToTheSameState) {
  // Hours of pauses in all: the clock stands in each, and the beats it
  // makes in play are in the file where they were applied.
  const std::string path = scratch + "/clock.replay";
  const FieldState recorded = record_session(path, 32, 3000, 0, hands_pauses_and_the_clock);
  ASSERT_GT(passes_paused, 100) << "the session hardly paused";
  ReplayDecoder decoder(file_bytes(path));
  ReplayHeader header;
  ASSERT_TRUE(decoder.header(&header));
  int beats = 0, ticks = 0;
  for (Step step; decoder.next(&step);) {
    beats += step.kind == StepKind::beat;
    ticks += step.kind == StepKind::tick;
  }
  // One beat a second of the ticks played, and the three of the day card:
  // none from the pauses, hours of them.
  EXPECT_GE(beats, ticks / ticks_per_second);
  EXPECT_LE(beats, ticks / ticks_per_second + 5);
  EXPECT_GT(passes_paused * 10, 3600) << "less than an hour of pauses";

  scramble_state();
  const PlaybackResult result = check(file_bytes(path));
  EXPECT_EQ(result.outcome, PlaybackResult::Outcome::identical) << result.problem;
  EXPECT_TRUE(result.finished);
  running = recorded.in_play;
  EXPECT_TRUE(FieldState::now() == recorded);
}

TEST_F(ReplayTest, AChangedControlIsFoundAtItsTick) {
  const std::string path = scratch + "/session.replay";
  record_session(path, 21, 1500, 0);
  std::vector<std::uint8_t> bytes = file_bytes(path);

  // Walk the steps to a tick, past the first second, whose controls differ
  // from the tick before: the run that starts there begins at a byte whose
  // controls byte follows it.
  ReplayDecoder decoder(bytes);
  ReplayHeader header;
  ASSERT_TRUE(decoder.header(&header));
  // Find it by decoding a copy with each candidate byte changed: the first
  // changed controls byte whose tick's controls steer differently.
  std::uint32_t tick = 0;
  ControlSet last = 0;
  Step step;
  std::uint32_t target_tick = 0;
  while (decoder.next(&step)) {
    if (step.kind != StepKind::tick) continue;
    ++tick;
    if (tick > 200 && step.controls != last && (step.controls & 0x0f) != 0) {
      target_tick = tick;
      break;
    }
    last = step.controls;
  }
  ASSERT_NE(target_tick, 0u);

  // Flip the steering bits of that tick's run: every byte that, changed,
  // alters exactly that tick's controls first is the one.
  bool found = false;
  for (std::size_t at = bytes.size() - 1; at > 0 && !found; --at) {
    std::vector<std::uint8_t> changed = bytes;
    changed[at] ^= 0x0f;
    ReplayDecoder probe(changed);
    ReplayHeader h;
    if (!probe.header(&h)) continue;
    std::uint32_t n = 0;
    ReplayDecoder original(bytes);
    original.header(&h);
    Step a, b2;
    bool same_kinds = true;
    std::uint32_t first_changed = 0;
    while (original.next(&a)) {
      if (!probe.next(&b2) || a.kind != b2.kind) {
        same_kinds = false;
        break;
      }
      if (a.kind != StepKind::tick) continue;
      ++n;
      if (a.controls != b2.controls) {
        first_changed = n;
        break;
      }
    }
    if (!same_kinds || first_changed != target_tick) continue;
    found = true;
    scramble_state();
    const PlaybackResult result = check(changed);
    EXPECT_EQ(result.outcome, PlaybackResult::Outcome::differs);
    EXPECT_EQ(result.first_difference, target_tick) << result.problem;
    EXPECT_NE(
        playback_summary("x", result).find("differs from tick " + std::to_string(target_tick)),
        std::string::npos);
  }
  EXPECT_TRUE(found) << "no byte holds the controls of tick " << target_tick;
}

// A small valid file made by the encoder: header, a card, ticks and frames,
// checksums, an end. Its pieces can be bent one at a time.
struct FileParts {
  ReplayHeader header{};
  bool with_end = true;
  std::vector<std::uint8_t> extra;  // raw bytes after the steps
  int frames_without_checksum = 0;
};

std::vector<std::uint8_t> make_file(const FileParts &parts) {
  ReplayEncoder encoder;
  encoder.header(parts.header);
  // A day card lasts three beats.
  for (int i = 0; i < 3; ++i) {
    encoder.add({StepKind::beat});
    encoder.add({StepKind::card});
  }
  for (int i = 0; i < parts.frames_without_checksum; ++i) encoder.add({StepKind::frame});
  encoder.add({StepKind::tick, control_bit(control_p1_down_right)});
  encoder.add({StepKind::frame});
  if (parts.with_end) {
    Step end{StepKind::end};
    end.end = {EndReason::quit, 1, 1, 0};
    encoder.add(end);
  }
  encoder.flush();
  std::vector<std::uint8_t> bytes = encoder.bytes();
  bytes.insert(bytes.end(), parts.extra.begin(), parts.extra.end());
  return bytes;
}

TEST_F(ReplayTest, BadFilesAreRefusedWithALineThatSaysWhy) {
  FileParts good;
  good.header.pictures = picture_sizes();
  good.header.start = take_game_start();
  ReplayEncoder header_only;
  header_only.header(good.header);
  const std::size_t header_end = header_only.bytes().size();
  // Offsets in the header: magic (8), version (1 byte), start time (0: 1
  // byte), picture count; the ball count's two bytes sit before the spins.
  constexpr std::size_t version_at = 8, picture_count_at = 10;
  const std::size_t ball_count_at = header_end - 4 * max_balls - 2;

  using Bend = void (*)(FileParts &);
  struct Case {
    const char *what;
    Bend bend;
    std::size_t cut;  // keep only this many bytes (0: all)
    std::size_t poke_at;
    int poke;  // -1: none
    const char *message;
  };
  const Case cases[] = {
      {"not a replay", [](FileParts &) {}, 5, 0, -1, "not a replay"},
      {"another version", [](FileParts &) {}, 0, version_at, 2,
       "replay version 2, this game reads version 1"},
      {"cut in the header", [](FileParts &) {}, header_end - 10, 0, -1,
       "truncated: it ends inside the header"},
      {"cut in a step",
       [](FileParts &f) {
         f.extra = {5 << 5, 1, 2};
         f.with_end = false;
       },
       0, 0, -1, "truncated: it ends inside a step"},
      {"picture count", [](FileParts &) {}, 0, picture_count_at, 17, "absurd picture count 17"},
      {"picture size",
       [](FileParts &f) {
         f.header.pictures[3] = {5000, 10};
       },
       0, 0, -1, "absurd picture size 5000x10"},
      {"other pictures", [](FileParts &f) { f.header.pictures[4].w += 1; }, 0, 0, -1,
       "made with other pictures: ball1.bmp is 21x20 in the replay and 20x20 here"},
      {"ball count", [](FileParts &) {}, 0, ball_count_at, 0xab, "absurd ball count 299"},
      {"spin",
       [](FileParts &f) { f.header.start.spin[7] = std::numeric_limits<float>::quiet_NaN(); }, 0, 0,
       -1, "absurd ball spin"},
      {"negative seconds", [](FileParts &f) { f.header.start.seconds = -3; }, 0, 0, -1,
       "absurd game state"},
      {"unknown step",
       [](FileParts &f) {
         f.with_end = false;
         f.extra = {7 << 5};
       },
       0, 0, -1, "unknown step kind 7"},
      {"unknown controls",
       [](FileParts &f) {
         f.with_end = false;
         f.extra = {1 << 5, 0x80};
       },
       0, 0, -1, "unknown controls"},
      {"absurd count",
       [](FileParts &f) {
         f.with_end = false;
         f.extra = {1 << 5 | 31, 0xa0, 0x8d, 0x06, 0};
       },
       0, 0, -1, "absurd count 100000"},
      {"absurd number",
       [](FileParts &f) {
         f.with_end = false;
         f.extra = {1 << 5 | 31, 0xff, 0xff, 0xff, 0xff, 0xff, 0x01};
       },
       0, 0, -1, "absurd number"},
      {"no checksum", [](FileParts &f) { f.frames_without_checksum = 2100; }, 0, 0, -1,
       "steps without a checksum"},
      {"after the end", [](FileParts &f) { f.extra = {2 << 5}; }, 0, 0, -1, "bytes after the end"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    FileParts parts = good;
    c.bend(parts);
    std::vector<std::uint8_t> bytes = make_file(parts);
    if (c.cut) bytes.resize(c.cut);
    if (c.poke >= 0) bytes.at(c.poke_at) = static_cast<std::uint8_t>(c.poke);
    const PlaybackResult result = check(bytes);
    EXPECT_EQ(result.outcome, PlaybackResult::Outcome::unusable);
    EXPECT_NE(result.problem.find(c.message), std::string::npos) << result.problem;
    const std::string line = playback_summary("f.replay", result);
    EXPECT_EQ(line.find('\n'), std::string::npos);
    EXPECT_EQ(line.rfind("f.replay: cannot be used: ", 0), 0u) << line;
  }

  // The file itself: missing, and absurdly large.
  std::vector<std::uint8_t> bytes;
  std::string error;
  EXPECT_FALSE(read_replay_file(scratch + "/none.replay", &bytes, &error));
  EXPECT_EQ(error, "cannot open it");
  const std::string huge = scratch + "/huge.replay";
  std::filesystem::resize_file((std::ofstream(huge), huge), largest_replay_file + 1);
  EXPECT_FALSE(read_replay_file(huge, &bytes, &error));
  EXPECT_NE(error.find("absurd size"), std::string::npos) << error;
}

TEST_F(ReplayTest, MutatedFilesNeverCrashThePlayback) {
  const std::string path = scratch + "/session.replay";
  record_session(path, 31, 90, 0);
  const std::vector<std::uint8_t> original = file_bytes(path);
  ASSERT_GT(original.size(), 100u);

  std::mt19937 mutations(4711);
  int outcomes[4] = {};
  constexpr int mutants = 2000;
  for (int m = 0; m < mutants; ++m) {
    std::vector<std::uint8_t> bytes = original;
    switch (mutations() % 4) {
      case 0:  // a few bytes changed anywhere
        for (int n = 1 + mutations() % 3; n > 0; --n)
          bytes[mutations() % bytes.size()] = static_cast<std::uint8_t>(mutations());
        break;
      case 1:  // a byte of the steps changed: past the header's spins
        bytes[bytes.size() - 1 - mutations() % (bytes.size() / 4)] ^=
            static_cast<std::uint8_t>(1u << (mutations() % 8));
        break;
      case 2:  // cut short
        bytes.resize(mutations() % bytes.size());
        break;
      default:  // bytes inserted
        bytes.insert(bytes.begin() + mutations() % bytes.size(), 1 + mutations() % 4,
                     static_cast<std::uint8_t>(mutations()));
        break;
    }
    scramble_state();
    const PlaybackResult result = check(bytes);
    ++outcomes[static_cast<int>(result.outcome)];
    EXPECT_EQ(playback_summary("m", result).find('\n'), std::string::npos);
  }
  // The loop reached both the format's checks and the game's.
  EXPECT_GT(outcomes[static_cast<int>(PlaybackResult::Outcome::unusable)], mutants / 10);
  EXPECT_GT(outcomes[static_cast<int>(PlaybackResult::Outcome::differs)], mutants / 10);
}

TEST_F(ReplayTest, TheFolderKeepsTheMostRecentAndTheBest) {
  // 25 finished games a minute apart; the fourth is the best.
  struct Game {
    int day, score;
  };
  std::vector<Game> games;
  for (int i = 0; i < 25; ++i) games.push_back({1 + i % 3, -100});
  games[3] = {9, 40};
  games[7] = {9, 10};  // as far, lower score
  const std::time_t start = 1700000000;
  std::vector<std::string> names;
  for (int i = 0; i < 25; ++i) {
    std::string problem;
    const std::string path = new_replay_path(scratch + "/replays", start + 60 * i, &problem);
    ASSERT_FALSE(path.empty()) << problem;
    FileParts parts;
    parts.header.pictures = picture_sizes();
    parts.header.start = take_game_start();
    parts.with_end = false;
    std::vector<std::uint8_t> bytes = make_file(parts);
    ReplayEncoder end;
    Step step{StepKind::end};
    step.end = {EndReason::game_over, 1, games[i].day, games[i].score};
    end.add(step);
    bytes.insert(bytes.end(), end.bytes().begin(), end.bytes().end());
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char *>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    names.push_back(path);
  }
  // An unfinished file (a crash) counts among the recent, never as the best.
  trim_replays(scratch + "/replays", kept_recent_replays);
  for (int i = 0; i < 25; ++i) {
    const bool kept = i >= 25 - kept_recent_replays || i == 3;
    EXPECT_EQ(std::filesystem::exists(names[i]), kept) << i;
  }
  EXPECT_NE(names[0].find("/2023-11-"), std::string::npos) << names[0];
  EXPECT_EQ(names[0].substr(names[0].size() - 7), ".replay");
}

TEST_F(ReplayTest, TheFolderFollowsXdgStateHome) {
  const char *saved_state = std::getenv("XDG_STATE_HOME");
  const char *saved_home = std::getenv("HOME");
  const std::string state = saved_state ? saved_state : "", home = saved_home ? saved_home : "";
  setenv("XDG_STATE_HOME", "/x/state", 1);
  setenv("HOME", "/x/home", 1);
  EXPECT_EQ(default_replay_folder(), "/x/state/polarity/replays");
  setenv("XDG_STATE_HOME", "relative", 1);
  EXPECT_EQ(default_replay_folder(), "/x/home/.local/state/polarity/replays");
  unsetenv("XDG_STATE_HOME");
  EXPECT_EQ(default_replay_folder(), "/x/home/.local/state/polarity/replays");
  saved_state ? setenv("XDG_STATE_HOME", state.c_str(), 1) : unsetenv("XDG_STATE_HOME");
  saved_home ? setenv("HOME", home.c_str(), 1) : unsetenv("HOME");
}

}  // namespace

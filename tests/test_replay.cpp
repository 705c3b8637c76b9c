// Replays: a session recorded through the loops' own hooks plays back to
// the same state at every checksum; a changed control is found at its tick;
// every kind of bad file is refused with its own line; and thousands of
// mutated files are played without a crash.
#include "replay_fixture.h"

#include <filesystem>
#include <fstream>
#include <limits>
#include <random>

namespace {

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

// 1 to 4 choose 1x to 8x; the keys around them choose nothing, the one
// past the last above all.
TEST(ViewerKeysTest, TheDigitKeysChooseTheSpeedsAndNoneBeyondTheTable) {
  struct Case {
    int code, speed;  // speed 0: chooses none
  };
  const Case cases[] = {
      {KEY_0, 0}, {KEY_1, 1}, {KEY_2, 2}, {KEY_3, 4},     {KEY_4, 8},
      {KEY_5, 0}, {KEY_9, 0}, {KEY_Z, 0}, {KEY_0_PAD, 0}, {KEY_1_PAD, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.code);
    const int index = viewer_speed_of_key(c.code);
    if (c.speed == 0) {
      EXPECT_EQ(index, -1);
    } else {
      ASSERT_GE(index, 0);
      ASSERT_LT(index, static_cast<int>(std::size(viewer_speeds)));
      EXPECT_EQ(viewer_speeds[index], c.speed);
    }
  }
}

// The viewer's line says its speed, or that it is paused, and its place.
TEST(ViewerLineTest, SaysTheSpeedOrThePauseAndTheTickOfTicks) {
  struct Case {
    int speed;
    bool paused;
    std::uint32_t tick, ticks;
    const char *line;
  };
  const Case cases[] = {
      {0, false, 0, 5400, "Replay 1x    tick 0 of 5400"},
      {1, false, 1200, 5400, "Replay 2x    tick 1200 of 5400"},
      {3, false, 5400, 5400, "Replay 8x    tick 5400 of 5400"},
      {2, true, 17, 36000, "Replay paused    tick 17 of 36000"},
  };
  for (const Case &c : cases) EXPECT_EQ(viewer_line(c.speed, c.paused, c.tick, c.ticks), c.line);
}

// The place's "of" is every tick the file holds: what a playback plays to
// its end; a file cut short holds fewer, one that cannot be read none.
TEST_F(ReplayTest, TheViewerCountsTheTicksOfTheFileBeforeItPlays) {
  const std::string path = scratch + "/session.replay";
  record_session(path, 13, 2000, 0);
  const std::vector<std::uint8_t> bytes = file_bytes(path);
  scramble_state();
  const PlaybackResult result = check(bytes);
  ASSERT_EQ(result.outcome, PlaybackResult::Outcome::identical) << result.problem;
  EXPECT_EQ(replay_tick_count(bytes), result.ticks);
  // Half of the steps after the header.
  ReplayDecoder decoder(bytes);
  ReplayHeader header;
  ASSERT_TRUE(decoder.header(&header));
  const std::size_t cut = decoder.position() + (bytes.size() - decoder.position()) / 2;
  const std::vector<std::uint8_t> half(bytes.begin(), bytes.begin() + static_cast<long>(cut));
  EXPECT_LT(replay_tick_count(half), result.ticks);
  EXPECT_GT(replay_tick_count(half), 0u);
  EXPECT_EQ(replay_tick_count({bytes.begin(), bytes.begin() + 10}), 0u);
}

// The hands and beats, and a stop from outside (a signal, the close button,
// a lost display) at the gather_controls that gathers_before_stop counts
// down to.
int gathers_before_stop = 0;
ControlSet hands_then_a_stop() {
  if (--gathers_before_stop == 0) stop_request = true;
  return hands_and_beats();
}

// A stop request sets quit outside the recorded controls: the game so
// ended, in its day card or in play, plays back identical to its end, as
// one quit with ESC does.
TEST_F(ReplayTest, AGameEndedByAStopRequestPlaysBackIdentical) {
  struct Case {
    const char *what;
    int gathers;  // before the stop
    bool in_play;
  };
  for (const Case c : {Case{"in the day card", 5, false}, Case{"in play", 700, true}}) {
    SCOPED_TRACE(c.what);
    const std::string path = scratch + "/stopped.replay";
    gathers_before_stop = c.gathers;
    const FieldState recorded = record_session(path, 51, 3000, 0, hands_then_a_stop);
    ASSERT_TRUE(stop_request) << "no stop came";
    stop_request = false;
    GameEnd end;
    ASSERT_TRUE(read_game_end(path, &end));
    EXPECT_EQ(end.reason, EndReason::stopped);
    EXPECT_EQ(end.ticks > 0, c.in_play);

    scramble_state();
    const PlaybackResult result = check(file_bytes(path));
    EXPECT_EQ(result.outcome, PlaybackResult::Outcome::identical) << result.problem;
    EXPECT_TRUE(result.finished);
    EXPECT_EQ(result.final_score, recorded.score_now);
  }
}

// What the viewer's pacing saw: its calls, in order, and when it says stop.
struct PacingLog {
  int card_steps = 0, ticks = 0;
  int card_steps_before_first_tick = -1;
  int stop_at_card_step = 0;  // 0: never
};
PacingLog pacing_log;

bool log_tick() {
  if (pacing_log.card_steps_before_first_tick < 0)
    pacing_log.card_steps_before_first_tick = pacing_log.card_steps;
  ++pacing_log.ticks;
  return true;
}

bool log_card_step() {
  ++pacing_log.card_steps;
  return pacing_log.card_steps != pacing_log.stop_at_card_step;
}

// The viewer paces the day card and reads its keys there as it does before
// each tick: from the first step of the first card on, and a stop in the
// card ends the playback at once.
TEST_F(ReplayTest, TheDayCardIsPacedByTheViewerAndCanBeStoppedThere) {
  const std::string path = scratch + "/session.replay";
  record_session(path, 41, 600, 0);
  const std::vector<std::uint8_t> bytes = file_bytes(path);
  ReplayDecoder decoder(bytes);
  ReplayHeader header;
  ASSERT_TRUE(decoder.header(&header));
  int card_steps = 0, first_card_steps = -1;
  Step step;
  while (decoder.next(&step)) {
    if (step.kind == StepKind::tick && first_card_steps < 0) first_card_steps = card_steps;
    card_steps += step.kind == StepKind::card;
  }
  // Three 1 Hz beats, one every fifth 60 Hz beat here (card_rest).
  ASSERT_GT(first_card_steps, 5) << "the first card lasts some steps";

  struct Case {
    const char *what;
    int stop_at;
    PlaybackResult::Outcome outcome;
    int card_steps_paced;
  };
  const Case cases[] = {
      {"paced throughout", 0, PlaybackResult::Outcome::identical, card_steps},
      {"stopped at the first step", 1, PlaybackResult::Outcome::stopped, 1},
      {"stopped at the card's last step", first_card_steps, PlaybackResult::Outcome::stopped,
       first_card_steps},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    pacing_log = PacingLog{};
    pacing_log.stop_at_card_step = c.stop_at;
    scramble_state();
    const PlaybackResult result = play_replay(bytes, {log_tick, card_rest, log_card_step});
    EXPECT_EQ(result.outcome, c.outcome) << result.problem;
    EXPECT_EQ(pacing_log.card_steps, c.card_steps_paced);
    if (c.stop_at == 0) {
      EXPECT_EQ(pacing_log.card_steps_before_first_tick, first_card_steps);
      EXPECT_EQ(result.ticks, static_cast<std::uint32_t>(pacing_log.ticks));
    } else {
      EXPECT_EQ(result.ticks, 0u);
      EXPECT_EQ(pacing_log.ticks, 0) << "a tick ran after the stop";
    }
    EXPECT_FALSE(quit) << "a stopped replay does not quit the game";
  }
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
    reseal_chunks(changed);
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

TEST_F(ReplayTest, BadFilesAreRefusedWithALineThatSaysWhy) {
  FileParts good;
  good.header.pictures = picture_sizes();
  good.header.rules = take_rules_start();
  ReplayEncoder header_only;
  header_only.header(good.header);
  const std::size_t header_end = header_only.bytes().size();
  // Offsets in the header: magic (8), version (1 byte), the header chunk's
  // length and its CRC (8), start time (0: 1 byte), picture count. A poke
  // in a chunk is sealed with fresh CRCs: a crafted file, not a damaged one.
  constexpr std::size_t version_at = 8, picture_count_at = 18;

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
      {"another version", [](FileParts &) {}, 0, version_at, 3,
       "replay version 3, this game reads versions 1 to 2"},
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
      {"other picture height", [](FileParts &f) { f.header.pictures[4].h -= 1; }, 0, 0, -1,
       "made with other pictures: ball1.bmp is 20x19 in the replay and 20x20 here"},
      {"ball count past the table",
       [](FileParts &f) { f.header.rules[rules_index(ball_count)] = max_balls + 1; }, 0, 0, -1,
       "absurd game state in the header: ball count 301"},
      {"day no game reaches", [](FileParts &f) { f.header.rules[rules_index(day)] = 1000000; }, 0,
       0, -1, "absurd game state in the header: day 1000000"},
      {"spin",
       [](FileParts &f) {
         f.header.rules[rules_index(b[7].spin)] =
             float_bits(std::numeric_limits<float>::infinity());
       },
       0, 0, -1, "absurd game state in the header: value inf"},
      {"pace factor",
       [](FileParts &f) {
         f.header.rules[rules_index(time_is_money)] =
             float_bits(std::numeric_limits<float>::quiet_NaN());
       },
       0, 0, -1, "absurd game state in the header: value nan"},
      {"pace factor far too large, CRCs right",
       [](FileParts &f) { f.header.rules[rules_index(time_is_money)] = float_bits(1e30f); }, 0, 0,
       -1, "absurd game state in the header: value 1000000015047466219876688855040"},
      {"strength factor far too large",
       [](FileParts &f) { f.header.rules[rules_index(time_is_kameli)] = float_bits(-1e30f); }, 0, 0,
       -1, "absurd game state in the header: value -1000000015047466219876688855040"},
      {"flag", [](FileParts &f) { f.header.rules[rules_index(bnanas)] = 2; }, 0, 0, -1,
       "absurd game state in the header: flag 2"},
      {"negative seconds",
       [](FileParts &f) { f.header.rules[rules_index(seconds)] = static_cast<std::uint32_t>(-3); },
       0, 0, -1, "absurd game state in the header: seconds -3"},
      {"negative frame count",
       [](FileParts &f) {
         f.header.rules[rules_index(frame_count)] = static_cast<std::uint32_t>(-1);
       },
       0, 0, -1, "absurd game state in the header: frame count -1"},
      {"variable count", [](FileParts &) {}, 0, header_end - 4 - rules_state_size() - 2, 0x7f,
       "absurd count of game variables"},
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
    if (c.poke >= 0) {
      bytes.at(c.poke_at) = static_cast<std::uint8_t>(c.poke);
      reseal_chunks(bytes);
    }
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
  // Odd mutants have their chunks sealed again, as a crafted file would:
  // they reach the game's checks; the others are damage and must not.
  int outcomes[2][4] = {};
  constexpr int mutants = 2000;
  for (int m = 0; m < mutants; ++m) {
    const bool sealed = m % 2 == 1;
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
    if (sealed) reseal_chunks(bytes);
    scramble_state();
    const PlaybackResult result = check(bytes);
    ++outcomes[sealed][static_cast<int>(result.outcome)];
    EXPECT_EQ(playback_summary("m", result).find('\n'), std::string::npos);
  }
  // The loop reached both the format's checks and the game's; damage never
  // passed for another game.
  constexpr int unusable = static_cast<int>(PlaybackResult::Outcome::unusable);
  constexpr int differs = static_cast<int>(PlaybackResult::Outcome::differs);
  EXPECT_GT(outcomes[false][unusable], mutants / 4);
  EXPECT_EQ(outcomes[false][differs], 0);
  EXPECT_GT(outcomes[true][unusable], mutants / 20);
  EXPECT_GT(outcomes[true][differs], mutants / 20);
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
    parts.header.rules = take_rules_start();
    parts.with_end = false;
    std::vector<std::uint8_t> bytes = make_file(parts);
    ReplayEncoder end;
    Step step{StepKind::end};
    step.end = {EndReason::game_over, 1, games[i].day, games[i].score};
    end.add(step);
    end.flush();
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

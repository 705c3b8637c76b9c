// The replay format: every run length and every number at the edges of its
// encoding reads back as written; version 2 finds every flipped byte as
// damage; its checksum sees every variable of the rules; version 1 files
// still check; a quit in the day card and the end of a game are kept and
// compared.
#include "replay/replay_commands.h"
#include "replay_fixture.h"

#include <algorithm>
#include <climits>

// Found by the standard algorithms beside Step itself.
// What a step of its kind carries; the rest is left as it was.
bool operator==(const Step &a, const Step &b) {
  // Steps of different kinds never match, whatever their fields hold.
  if (a.kind != b.kind) return false;
  switch (a.kind) {
    case StepKind::tick:
    case StepKind::card:
      return a.controls == b.controls;
    case StepKind::checksum:
      return a.checksum == b.checksum;
    case StepKind::end:
      return a.end.reason == b.end.reason && a.end.ticks == b.end.ticks &&
             a.end.highest_day == b.end.highest_day && a.end.final_score == b.end.final_score;
    // Frame and beat steps match on kind alone, so fields left from the Step that round_trip
    // reuses between decoded steps cannot make them differ.
    default:
      return true;
  }
}

namespace {

class ReplayFormatTest : public ReplayTest {};

// The header starts value-initialized, so every field not set here, such as started_at, is zero.
ReplayHeader test_header() {
  ReplayHeader header{};
  header.pictures = picture_sizes();
  header.rules = take_rules_start();
  return header;
}

// Encodes steps after header, a chunk closed after every `chunk_steps`
// (0: one chunk), and decodes them again.
struct RoundTrip {
  ReplayHeader header;
  std::vector<Step> steps;
  std::string error;
};

// With chunk_steps 7, chunks close after steps 7, 14, 21 and so on, and the last flush closes
// whatever is left over.
RoundTrip round_trip(const ReplayHeader &header, const std::vector<Step> &steps,
                     std::size_t chunk_steps = 0) {
  ReplayEncoder encoder;
  encoder.header(header);
  for (std::size_t i = 0; i < steps.size(); ++i) {
    encoder.add(steps[i]);
    if (chunk_steps && (i + 1) % chunk_steps == 0) encoder.flush();
  }
  encoder.flush();
  ReplayDecoder decoder(encoder.bytes());
  RoundTrip back;
  // If the header fails to decode, steps stays empty and error holds the decoder's message.
  if (!decoder.header(&back.header)) {
    back.error = decoder.error();
    return back;
  }
  Step step;
  while (decoder.next(&step)) back.steps.push_back(step);
  back.error = decoder.error();
  return back;
}

// Braces fill kind, then controls (as the tick steps below use), then the checksum value.
Step checksum_step(std::uint32_t value) { return {StepKind::checksum, 0, value}; }

Step end_step(EndReason reason, std::uint32_t ticks, int highest_day, int final_score) {
  Step end{StepKind::end};
  end.end = {reason, ticks, highest_day, final_score};
  return end;
}

TEST_F(ReplayFormatTest, RunsOfEveryLengthReadBackAsWritten) {
  const ReplayHeader header = test_header();
  const ControlSet steer = control_bit(control_p1_up_left) | control_bit(control_p2_down_right);
  // Lengths around the one-byte counts (31), the long form's start (32), a
  // second of play, and the recorder's longest run (600).
  for (int length : {1, 31, 32, 33, 60, 159, 160, 161, 600, 601}) {
    // Runs of five kinds: tick and frame pairs, lone ticks, lone frames, beats, and card steps
    // that hold quit.
    for (int kind = 0; kind < 5; ++kind) {
      SCOPED_TRACE(::testing::Message() << length << " of kind " << kind);
      // The run follows a checksum and a frame and is followed by a tick with no controls, a
      // checksum and an end, so it starts and stops next to steps of other kinds.
      std::vector<Step> steps{checksum_step(0xdeadbeefu), {StepKind::frame}};
      for (int i = 0; i < length; ++i) {
        switch (kind) {
          case 0:  // a tick and a frame, the commonest pair
            steps.push_back({StepKind::tick, steer});
            steps.push_back({StepKind::frame});
            break;
          case 1:
            steps.push_back({StepKind::tick, steer});
            break;
          case 2:
            steps.push_back({StepKind::frame});
            break;
          case 3:
            steps.push_back({StepKind::beat});
            break;
          default:
            steps.push_back({StepKind::card, control_bit(control_quit)});
            break;
        }
      }
      steps.push_back({StepKind::tick, 0});
      steps.push_back(checksum_step(7));
      steps.push_back(end_step(EndReason::quit, 3, 2, -5));
      // Chunk 0 keeps everything in one chunk; with 7, runs are split across chunks. For length
      // 600 of kind 0 there are 2 + 1200 + 3 = 1205 steps: 172 full chunks, then one holding only
      // the end.
      for (std::size_t chunk : {std::size_t{0}, std::size_t{7}}) {
        const RoundTrip back = round_trip(header, steps, chunk);
        EXPECT_EQ(back.error, "");
        EXPECT_TRUE(back.steps == steps) << "chunks of " << chunk << ": " << back.steps.size()
                                         << " steps read of " << steps.size();
      }
    }
  }
}

TEST_F(ReplayFormatTest, NumbersAtTheEdgesOfTheirEncodingReadBackAsWritten) {
  // Each pair straddles a power of two (2^6, 2^7, 2^14, 2^21), followed by INT_MAX and the largest
  // 32-bit value.
  const std::int64_t edges[] = {0,     1,     63,      64,      127,     128,
                                16383, 16384, 2097151, 2097152, INT_MAX, 0xffffffffll};
  for (const std::int64_t n : edges) {
    SCOPED_TRACE(n);
    ReplayHeader header = test_header();
    header.started_at = n;
    // The picture side is held in its valid range: n = 0 gives 1, and INT_MAX gives
    // largest_picture_side.
    const int side = static_cast<int>(std::clamp<std::int64_t>(n, 1, largest_picture_side));
    header.pictures[0] = {side, side};
    const int day_edge = static_cast<int>(std::min<std::int64_t>(n, largest_start_day));
    header.rules[rules_index(day)] = static_cast<std::uint32_t>(day_edge);
    // Reducing by INT_MAX keeps the value inside int before it is negated. For n = 0xffffffff the
    // remainder is 1, so the rule holds -1 stored as 0xffffffff; for n = INT_MAX it holds 0.
    header.rules[rules_index(score)] = static_cast<std::uint32_t>(-static_cast<int>(n % INT_MAX));
    // For n = 0xffffffff this caps at INT_MAX, so the end step's score is -INT_MAX.
    const int score_edge = static_cast<int>(std::min<std::int64_t>(n, INT_MAX));
    const std::vector<Step> steps{
        checksum_step(static_cast<std::uint32_t>(n)),
        end_step(EndReason::game_over, static_cast<std::uint32_t>(n),
                 static_cast<int>(std::min<std::int64_t>(n, 1000000)), -score_edge)};
    const RoundTrip back = round_trip(header, steps);
    ASSERT_EQ(back.error, "");
    EXPECT_EQ(back.header.started_at, n);
    EXPECT_EQ(back.header.pictures[0].w, header.pictures[0].w);
    EXPECT_EQ(back.header.rules, header.rules);
    EXPECT_TRUE(back.steps == steps);
    // Signed numbers both ways, to the ends of int.
    for (int score_value : {score_edge, -score_edge, INT_MIN}) {
      const std::vector<Step> signed_end{end_step(EndReason::stopped, 0, 0, score_value)};
      EXPECT_TRUE(round_trip(header, signed_end).steps == signed_end) << score_value;
    }
  }
}

TEST_F(ReplayFormatTest, AFlippedByteAnywhereIsDamageNeverAnotherGame) {
  const std::string path = scratch + "/small.replay";
  record_session(path, 51, 120, 0);
  const std::vector<std::uint8_t> original = file_bytes(path);
  // The file must be longer than a rules state, so the flips reach beyond that many bytes.
  ASSERT_GT(original.size(), rules_state_size());
  for (std::size_t at = 0; at < original.size(); ++at) {
    // Two masks per byte: a single bit that moves with the position (byte 0 gets bit 0, byte 9
    // gets bit 1), and all eight bits.
    for (std::uint8_t mask : {static_cast<std::uint8_t>(1u << (at % 8)), std::uint8_t{0xff}}) {
      std::vector<std::uint8_t> bytes = original;
      bytes[at] ^= mask;
      // Each check starts from scrambled state, so a result cannot rest on what the previous
      // playback left behind.
      scramble_state();
      const PlaybackResult result = check(bytes);
      ASSERT_EQ(result.outcome, PlaybackResult::Outcome::unusable)
          << "byte " << at << " ^ " << int(mask) << ": " << playback_summary("f", result);
      // Bytes 0 to 7 must give "not a replay", byte 8 "replay version", and every later byte
      // "damaged at byte".
      const char *expected = at < 8    ? "not a replay"
                             : at == 8 ? "replay version"
                                       : "damaged at byte";
      ASSERT_NE(result.problem.find(expected), std::string::npos)
          << "byte " << at << ": " << result.problem;
    }
  }
}

TEST_F(ReplayFormatTest, TheChecksumSeesEveryVariableOfTheRules) {
  // Each ball gets a distinct spin, including balls past the 20 in play, so parked balls hold
  // values the checksum can see.
  for (int i = 0; i < max_balls; ++i) b[i].spin = static_cast<float>(i);
  ball_count = 20;
  const std::uint32_t before = replay_state_checksum(replay_version);
  const std::size_t count = rules_variable_count();
  for (std::size_t target = 0; target < count; ++target) {
    RulesStart start = take_rules_start();
    // Flipping the lowest bit changes every variable by the smallest step it can take.
    start[target] ^= 1;  // a flag flips, a number moves by one unit of its last bit
    // The values to put back are taken before the change is restored, so each variable returns
    // before the next one is flipped.
    const RulesStart saved = take_rules_start();
    ASSERT_TRUE(restore_rules_start(start));
    EXPECT_NE(replay_state_checksum(replay_version), before) << "variable " << target;
    ASSERT_TRUE(restore_rules_start(saved));
  }
  // After all the restores the checksum is back where it started, so restore_rules_start put every
  // variable back exactly.
  EXPECT_EQ(replay_state_checksum(replay_version), before);
  // Version 1 files carry the old checksum, blind to a parked ball's spin.
  const std::uint32_t old = replay_state_checksum(1);
  b[max_balls - 1].spin += 1;
  EXPECT_EQ(replay_state_checksum(1), old);
  EXPECT_NE(replay_state_checksum(replay_version), before);
}

TEST_F(ReplayFormatTest, AVersion1FileStillChecks) {
  const std::string path = std::string(POLARITY_SOURCE_DIR) + "/tests/data/version1.replay";
  std::vector<std::uint8_t> bytes = file_bytes(path);
  scramble_state();
  const PlaybackResult result = check(bytes);
  EXPECT_EQ(result.outcome, PlaybackResult::Outcome::identical) << result.problem;
  EXPECT_TRUE(result.finished);
  // The stored file is expected to hold 900 ticks and to reach day 3.
  EXPECT_EQ(result.ticks, 900u);
  EXPECT_EQ(result.highest_day, 3);
  // Its checksums, the old kind, are still compared: one changed shows.
  ReplayDecoder decoder(bytes);
  ReplayHeader header;
  ASSERT_TRUE(decoder.header(&header));
  EXPECT_EQ(header.version, 1);
  Step step;
  std::vector<std::size_t> checksum_ends;
  // Just after a checksum step, position() is the byte past it, so the byte before that is the
  // checksum's last byte.
  while (decoder.next(&step))
    if (step.kind == StepKind::checksum) checksum_ends.push_back(decoder.position());
  // More than four checksums means the middle one (index 2 of 5) is neither the first nor the
  // last.
  ASSERT_GT(checksum_ends.size(), 4u);
  bytes[checksum_ends[checksum_ends.size() / 2] - 1] ^= 1;
  scramble_state();
  const PlaybackResult changed = check(bytes);
  // Where a version 2 flip is reported as damage, here the file still reads and the changed
  // checksum shows up as a difference at a tick after 0.
  EXPECT_EQ(changed.outcome, PlaybackResult::Outcome::differs) << changed.problem;
  EXPECT_GT(changed.first_difference, 0u);
}

// Decodes a file, lets change alter its steps, and encodes it again.
std::vector<std::uint8_t> rewrite(const std::vector<std::uint8_t> &bytes, void (*change)(Step &)) {
  ReplayDecoder decoder(bytes);
  ReplayHeader header;
  // EXPECT is used rather than ASSERT because googletest's ASSERT macros only work in functions
  // that return void.
  EXPECT_TRUE(decoder.header(&header)) << decoder.error();
  ReplayEncoder encoder;
  encoder.header(header);
  Step step;
  while (decoder.next(&step)) {
    change(step);
    encoder.add(step);
  }
  EXPECT_EQ(decoder.error(), "");
  // A single flush puts every rewritten step into one chunk, whatever chunks the recording had.
  encoder.flush();
  return encoder.bytes();
}

TEST_F(ReplayFormatTest, AnEndOtherThanThePlayedOneDiffers) {
  const std::string path = scratch + "/ended.replay";
  record_session(path, 61, 600, 0);
  const std::vector<std::uint8_t> bytes = file_bytes(path);
  scramble_state();
  // An unchanged rewrite must still play back identical, so the differences below come from each
  // change alone and not from the rewriting.
  ASSERT_EQ(check(rewrite(bytes, [](Step &) {})).outcome, PlaybackResult::Outcome::identical);
  using Change = void (*)(Step &);
  // Each lambda adds or subtracts a bool: 1 on the end step and 0 on every other step, so only the
  // end step's field moves, and by exactly one.
  const Change changes[] = {
      [](Step &s) { s.end.ticks += s.kind == StepKind::end; },
      [](Step &s) { s.end.ticks -= s.kind == StepKind::end; },
      [](Step &s) { s.end.final_score += s.kind == StepKind::end; },
      [](Step &s) { s.end.highest_day += s.kind == StepKind::end; },
  };
  for (Change change : changes) {
    scramble_state();
    const PlaybackResult result = check(rewrite(bytes, change));
    EXPECT_EQ(result.outcome, PlaybackResult::Outcome::differs);
    EXPECT_NE(result.problem.find("ends otherwise"), std::string::npos) << result.problem;
  }
}

// The card's controls: quit held from its fifth step on.
int card_steps_seen = 0;
ControlSet quit_in_the_card() {
  // The increment comes first, so calls 1 to 4 return no controls and the fifth and later calls
  // return quit.
  return ++card_steps_seen >= 5 ? control_bit(control_quit) : ControlSet{0};
}

TEST_F(ReplayFormatTest, AQuitHeldInTheDayCardIsKeptAndPlaysBack) {
  const std::string path = scratch + "/card.replay";
  record_games_to(path);
  card_steps_seen = 0;
  // Swaps in the scripted controls for the card; read_controls is put back once recording stops.
  control_source = quit_in_the_card;
  running = true;
  record_game_start();
  change_day_shown();
  EXPECT_TRUE(quit);
  // The field is captured before the end is recorded, so it can be compared with the field after
  // playback.
  const FieldState recorded = FieldState::now();
  record_game_end();
  finish_recordings();
  stop_recording_games();
  control_source = read_controls;

  ReplayDecoder decoder(file_bytes(path));
  ReplayHeader header;
  ASSERT_TRUE(decoder.header(&header)) << decoder.error();
  Step step, last_card{}, end{};
  int cards = 0;
  while (decoder.next(&step)) {
    if (step.kind == StepKind::card) last_card = step, ++cards;
    if (step.kind == StepKind::end) end = step;
  }
  // Five card steps: four without quit, then the one that holds it.
  EXPECT_EQ(cards, 5);
  EXPECT_TRUE(holds(last_card.controls, control_quit));
  EXPECT_EQ(end.end.reason, EndReason::quit);

  scramble_state();
  const PlaybackResult result = check(file_bytes(path));
  EXPECT_EQ(result.outcome, PlaybackResult::Outcome::identical) << result.problem;
  EXPECT_TRUE(result.finished);
  // No tick was played, because the quit came during the card, before play began.
  EXPECT_EQ(result.ticks, 0u);
  running = recorded.in_play;
  EXPECT_TRUE(FieldState::now() == recorded);
}

TEST_F(ReplayFormatTest, AnUnusableReplayExitsWithTwo) {
  // No file is ever created at this path, so the command finds nothing to check; the second line
  // fixes the constant itself at 2.
  EXPECT_EQ(check_replay_command(scratch + "/none.replay"), replay_unusable);
  EXPECT_EQ(replay_unusable, 2);
}

}  // namespace

// Replays kept from earlier builds of the game, one of each version, still
// play back identically: a change to the rules, to a constant of the
// checksum or to the reading of the format that would make every stored
// recording "differ" shows here first.
#include "replay_fixture.h"
#include "whole_games.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class StoredReplayTest : public ReplayTest {};

TEST_F(StoredReplayTest, AVersion2FileRecordedByTheGameStillChecksIdentical) {
  const std::string path = std::string(POLARITY_SOURCE_DIR) + "/tests/data/version2.replay";
  std::vector<std::uint8_t> bytes = file_bytes(path);
  ASSERT_FALSE(bytes.empty());
  // Recorded by the game with its own pictures, whose sizes the file holds.
  ASSERT_EQ(load_game_pictures(POLARITY_SOURCE_DIR), "");
  scramble_state();
  const PlaybackResult result = check(bytes);
  EXPECT_EQ(result.outcome, PlaybackResult::Outcome::identical) << result.problem;
  EXPECT_TRUE(result.finished);
  EXPECT_EQ(result.ticks, 623u);
  EXPECT_EQ(result.highest_day, 1);

  ReplayDecoder decoder(bytes);
  ReplayHeader header;
  ASSERT_TRUE(decoder.header(&header));
  EXPECT_EQ(header.version, 2);
  Step step;
  int checksums = 0;
  while (decoder.next(&step)) checksums += step.kind == StepKind::checksum;
  EXPECT_GT(checksums, 4) << "a file with too few checksums proves little";
}

// A game that crashed while its last chunk was being written leaves the
// file cut anywhere in that chunk, its closing CRC too: it reads cleanly
// up to the chunk before, and plays back identical that far.
TEST_F(StoredReplayTest, AVersion2FileCutInItsLastChunkReadsAsFarAsTheChunkBefore) {
  const std::string path = std::string(POLARITY_SOURCE_DIR) + "/tests/data/version2.replay";
  const std::vector<std::uint8_t> bytes = file_bytes(path);
  ASSERT_GT(bytes.size(), 100u);
  ASSERT_EQ(load_game_pictures(POLARITY_SOURCE_DIR), "");
  // The chunks: after the magic word and the version, each a length, its
  // CRC, the payload and the payload's CRC.
  std::size_t last = 0;
  for (std::size_t at = 9; at < bytes.size();) {
    last = at;
    const std::size_t length =
        bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | std::size_t{bytes[at + 3]} << 24;
    at += 12 + length;
    ASSERT_LE(at, bytes.size());
  }
  ASSERT_GT(last, 9u) << "one chunk only";
  const auto steps_of = [](const std::vector<std::uint8_t> &file, std::string *error) {
    ReplayDecoder decoder(file);
    ReplayHeader header;
    std::vector<Step> steps;
    if (!decoder.header(&header)) {
      *error = decoder.error();
      return steps;
    }
    for (Step step; decoder.next(&step);) steps.push_back(step);
    *error = decoder.error();
    return steps;
  };
  std::string error;
  const std::vector<Step> before =
      steps_of({bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(last)}, &error);
  ASSERT_EQ(error, "");
  ASSERT_FALSE(before.empty());
  for (std::size_t keep = last + 1; keep < bytes.size(); ++keep) {
    SCOPED_TRACE(testing::Message() << "cut " << bytes.size() - keep << " bytes before the end");
    const std::vector<std::uint8_t> cut(bytes.begin(),
                                        bytes.begin() + static_cast<std::ptrdiff_t>(keep));
    const std::vector<Step> steps = steps_of(cut, &error);
    ASSERT_EQ(error, "");
    ASSERT_EQ(steps.size(), before.size());
    if (keep + 4 < bytes.size()) continue;
    // In the closing CRC: the playback too.
    scramble_state();
    const PlaybackResult result = check(cut);
    EXPECT_EQ(result.outcome, PlaybackResult::Outcome::identical) << result.problem;
    EXPECT_FALSE(result.finished);
  }
}

}  // namespace

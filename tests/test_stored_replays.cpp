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

}  // namespace

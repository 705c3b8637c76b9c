// Playing a recorded game back: the file's steps (its beats, ticks with
// their controls, day-card steps, frames) fed straight into the step bodies
// every shell shares, each where the file says, so that the game goes
// exactly as it went; the file's checksums prove it.
#pragma once

#include "pacing/pacing.h"

#include <cstdint>
#include <string>
#include <vector>

struct PlaybackResult {
  enum class Outcome {
    identical,  // every checksum and the end matched (or, without an end,
                // every checksum up to where the file stops)
    differs,    // the game went otherwise from first_difference on
    unusable,   // the file cannot be played: problem says why
    stopped,    // the viewer or a stop request ended it early
  };
  Outcome outcome = Outcome::unusable;
  std::string problem;                 // unusable, differs: one line
  std::uint32_t ticks = 0;             // ticks played
  std::uint32_t first_difference = 0;  // differs: the tick at which it showed
  int highest_day = 0;
  int final_score = 0;
  bool finished = false;  // the file has its end step
};

// How a playback keeps time. before_tick is called before each tick and
// returns false to end the playback (null: as fast as possible); card_rest,
// when given, sleeps in place of sleep_until_beat while a day card waits
// for its 60 Hz beat;
// before_card_step, when given, is called before each step of a day card
// and returns false to end the playback there, the card at once.
struct PlaybackPacing {
  bool (*before_tick)();
  SleepUntilBeat card_rest;
  bool (*before_card_step)() = nullptr;
};

// Plays the replay in bytes from its start to its end or first difference,
// on the pictures loaded now, the sound through play_effect. Leaves the game
// between games: not running, quit only on a stop request, loop_rules as
// it found them. Called by the check and by
// the viewer.
PlaybackResult play_replay(std::vector<std::uint8_t> bytes, const PlaybackPacing &pacing);

// The one line that sums a playback up, without a newline, such as
// "game.replay: 36000 ticks, up to day 12, final score -104: identical".
std::string playback_summary(const std::string &path, const PlaybackResult &result);

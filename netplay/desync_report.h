// The note a machine leaves beside its replays when a network game ends in
// a desync: which tick, and both machines' checksums of it, so that the two
// recordings can be played to that tick and their states compared.
#pragma once

#include "rules/rules_state.h"

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

struct DesyncFacts {
  std::uint32_t tick = 0;   // the first tick whose checksums differed
  std::uint32_t here = 0;   // this machine's rules checksum after it
  std::uint32_t there = 0;  // the other machine's (the same when it never said)
  bool host = true;         // this machine hosted
  std::uint32_t game = 0;   // the game's number on the connection
  // Whether the two machines' rules' states after the tick were compared
  // (each sent the other its own), and the variables that differ, this
  // machine's value first.
  bool compared = false;
  std::vector<RulesDifference> differences;
};

// Variables named in a report at most; the rest are counted.
constexpr int most_differences_told = 40;

// The report's text, a few lines, and a line for each variable that
// differs.
std::string desync_report_text(const DesyncFacts &facts);

// Writes the report to folder as desync-YYYY-MM-DD-HHMMSS.txt (by `when`,
// with -2, -3 ... when taken) and returns its path, or "" with one line on
// stderr when it cannot be written.
std::string write_desync_report(const std::string &folder, const DesyncFacts &facts,
                                std::time_t when);

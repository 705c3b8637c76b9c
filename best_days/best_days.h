// The best days: the ten best games played on this machine, kept in the
// state folder ($XDG_STATE_HOME/polarity/best_days) as text, one game a
// line, and written whole or not at all.
//
//   polarity best days 1
//   DAY SCORE DATE HOW          (DATE: seconds since 1970, UTC;
//   ...                          HOW: keyboard | partner | online)
#pragma once

#include <cstdint>
#include <string>
#include <vector>

constexpr int best_days_kept = 10;

// How a game was played.
enum class PlayedAs {
  keyboard,  // two players at one keyboard
  partner,   // one player with the computer partner (for any part of it)
  online,    // two players, each on a machine of their own
};

// One game as the table keeps it.
struct BestDay {
  int day = 0;            // the day the game reached
  int score = 0;          // 100 for each day won and the last day's best score
  std::int64_t date = 0;  // when it ended, seconds since 1970 (UTC)
  PlayedAs how = PlayedAs::keyboard;

  bool operator==(const BestDay &) const = default;
};

// Best first: the later day, then the higher score; of equal games the
// older stays above.
bool better_game(const BestDay &a, const BestDay &b);

// The table: at most best_days_kept games, best first.
using BestDays = std::vector<BestDay>;

// Puts game into table where it belongs when it is among the best;
// returns its place (0 the best), or -1 when it is not.
int enter_best_day(BestDays &table, const BestDay &game);

// The file's text of a table, and a table from a file's text: lines that
// make no sense are left out, the rest sorted and cut to best_days_kept.
// False when the text is not a table at all (its first line is not the
// header).
std::string best_days_text(const BestDays &table);
bool parse_best_days(const std::string &text, BestDays *table);

// $XDG_STATE_HOME/polarity/best_days when that is an absolute path, else
// $HOME/.local/state/polarity/best_days; "" when there is no HOME either.
std::string best_days_path();

// The table in the file at path; empty when there is none or it cannot be
// read.
BestDays read_best_days(const std::string &path);

// Writes table to path whole or not at all: a temporary file in the same
// folder, written, synced, renamed over the old one, the folder synced. The
// folder is made when missing. False with *error (one line) on failure;
// the old file is then as it was.
bool write_best_days(const std::string &path, const BestDays &table, std::string *error);

// "keyboard", "partner", "online"; and the words the screens use: "two at
// one keyboard", "with the partner", "online".
const char *played_as_name(PlayedAs how);
const char *played_as_words(PlayedAs how);

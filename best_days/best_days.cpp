/*
 * Keeps the table of the best games. better_game orders them; enter_best_day places a new one by
 * binary search and trims the table to best_days_kept. best_days_text writes the table as text,
 * and parse_best_days reads it back, dropping lines it cannot use and sorting again.
 * read_best_days turns a missing or unreadable file into an empty table. write_best_days writes a
 * temporary file next to the target, syncs it, renames it over the old one and syncs the folder,
 * so both files must share one folder.
 */
#include "best_days/best_days.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

constexpr const char *header = "polarity best days 1";
// The ways parse_best_days tries, in turn, against a line's last field.
constexpr PlayedAs every_way[] = {PlayedAs::keyboard, PlayedAs::partner, PlayedAs::online};

std::string folder_of(const std::string &path) {
  const auto slash = path.rfind('/');
  // "." when there is no slash, "/" for "/x", else everything before the last slash:
  // "a/b/best_days" gives "a/b".
  return slash == std::string::npos ? "." : path.substr(0, slash == 0 ? 1 : slash);
}

// write may take only part of the text, so this loops; an interrupted call is retried, and any
// other error or a zero-byte write gives false.
bool write_all(int fd, const std::string &text) {
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

bool sync_folder(const std::string &folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool synced = ::fsync(fd) == 0;
  ::close(fd);
  return synced;
}

}  // namespace

// Two games equal in day, score and date are each not better than the other, so neither goes
// first.
bool better_game(const BestDay &a, const BestDay &b) {
  if (a.day != b.day) return a.day > b.day;
  if (a.score != b.score) return a.score > b.score;
  return a.date < b.date;
}

int enter_best_day(BestDays &table, const BestDay &game) {
  // The table must already be sorted by better_game. upper_bound puts game after every game at
  // least as good: with ten games on day 5, a new day-5 game of the same score and a later date
  // lands at place 10 and is refused.
  const auto at = std::upper_bound(table.begin(), table.end(), game, better_game);
  const int place = static_cast<int>(at - table.begin());
  if (place >= best_days_kept) return -1;
  table.insert(at, game);
  // An insert into a full table pushes its last game out.
  if (table.size() > static_cast<size_t>(best_days_kept)) table.resize(best_days_kept);
  return place;
}

const char *played_as_name(PlayedAs how) {
  switch (how) {
    case PlayedAs::partner:
      return "partner";
    case PlayedAs::online:
      return "online";
    default:
      return "keyboard";
  }
}

const char *played_as_words(PlayedAs how) {
  switch (how) {
    case PlayedAs::partner:
      return "with the partner";
    case PlayedAs::online:
      return "online";
    default:
      return "two at one keyboard";
  }
}

std::string best_days_text(const BestDays &table) {
  std::string text = std::string(header) + "\n";
  for (const BestDay &g : table)
    text += std::to_string(g.day) + " " + std::to_string(g.score) + " " + std::to_string(g.date) +
            " " + played_as_name(g.how) + "\n";
  return text;
}

bool parse_best_days(const std::string &text, BestDays *table) {
  table->clear();
  std::istringstream in(text);
  std::string line;
  if (!std::getline(in, line) || line != header) return false;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    BestDay g;
    std::string how, rest;
    // A line is skipped when it has fewer than four fields, a field that does not read, a fifth
    // field, or a day below 1.
    if (!(fields >> g.day >> g.score >> g.date >> how) || (fields >> rest) || g.day < 1) continue;
    bool known = false;
    for (const PlayedAs way : every_way)
      if (how == played_as_name(way)) g.how = way, known = true;
    if (known) table->push_back(g);
  }
  // The stable sort keeps fully equal games in file order.
  std::stable_sort(table->begin(), table->end(), better_game);
  if (table->size() > static_cast<size_t>(best_days_kept)) table->resize(best_days_kept);
  return true;
}

std::string best_days_path() {
  const char *state = std::getenv("XDG_STATE_HOME");
  if (state && state[0] == '/') return std::string(state) + "/polarity/best_days";
  const char *home = std::getenv("HOME");
  if (home && *home) return std::string(home) + "/.local/state/polarity/best_days";
  return "";
}

BestDays read_best_days(const std::string &path) {
  BestDays table;
  std::ifstream in(path, std::ios::binary);
  if (!in) return table;
  std::stringstream text;
  text << in.rdbuf();
  // A text without the header gives an empty table, not part of one.
  if (!parse_best_days(text.str(), &table)) table.clear();
  return table;
}

bool write_best_days(const std::string &path, const BestDays &table, std::string *error) {
  const std::string folder = folder_of(path);
  std::error_code ec;
  // A failure here is left to show up as mkstemp's error.
  std::filesystem::create_directories(folder, ec);
  std::string temporary = path + ".XXXXXX";
  // mkstemp fills in the XXXXXX of temporary in place.
  const int fd = ::mkstemp(temporary.data());
  if (fd < 0) {
    *error = "cannot write the best days in " + folder + ": " + std::strerror(errno);
    return false;
  }
  bool done = write_all(fd, best_days_text(table)) && ::fsync(fd) == 0;
  // Kept before close can change errno, so the message names the write or fsync error.
  const int failure = errno;
  // close runs even after a failed write, and its own failure counts too.
  done = ::close(fd) == 0 && done;
  if (done && ::rename(temporary.c_str(), path.c_str()) == 0) {
    // The rename itself is on the disk once the folder is.
    sync_folder(folder);
    return true;
  }
  *error = "cannot write the best days to " + path + ": " + std::strerror(done ? errno : failure);
  ::unlink(temporary.c_str());
  return false;
}

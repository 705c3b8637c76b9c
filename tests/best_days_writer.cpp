// Writes a fixed table of best days to the file named on its command line,
// as the game does after a game over: for the test that kills it, or makes
// its calls fail, at every step of the write. getppid() marks where the
// write begins in a trace. Exit status 0 when written, 1 when not.
#include "best_days/best_days.h"

#include <unistd.h>

#include <cstdio>
#include <string>

int main(int argc, char **argv) {
  if (argc != 2) return 2;
  BestDays table;
  for (int i = 0; i < best_days_kept; ++i)
    table.push_back({20 - i, 2000 - 100 * i, 1700000000 + i, PlayedAs::online});
  getppid();
  std::string error;
  if (!write_best_days(argv[1], table, &error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  return 0;
}

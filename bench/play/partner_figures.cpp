// How well the partner plays: whole seeded games, headless and as fast as
// the machine runs, by no hands, random hands, two greedy players, two
// partners and one partner beside an idle player. Prints, for each, the
// median and the spread of the highest day reached and of the points at
// 3 minutes. Not a speed benchmark: the figures are the same on every
// machine for the same seeds.
//
//   partner_figures [--games N] [--first-seed S] [--cap-minutes M] [--each] [--only K]
//
// --only K plays the K-th kind of hands alone, in the order printed.
#include "game/main_loop.h"
#include "headless.h"
#include "whole_games.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct Options {
  int games = 50;
  unsigned first_seed = 1;
  int cap_minutes = 30;
  bool each = false;  // a line per game too
  int only = -1;      // one kind of hands alone, by its place in the table
};

// "median (quartiles; least - most)" of values.
std::string spread(std::vector<int> values) {
  std::sort(values.begin(), values.end());
  const auto at = [&](double q) {
    return values[static_cast<size_t>(q * static_cast<double>(values.size() - 1) + 0.5)];
  };
  const int n = static_cast<int>(values.size());
  const double median = n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2.0;
  char text[96];
  std::snprintf(text, sizeof text, "%7.1f (%d .. %d; %d .. %d)", median, at(0.25), at(0.75),
                values.front(), values.back());
  return text;
}

}  // namespace

int main(int argc, char **argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const bool more = i + 1 < argc;
    if (!std::strcmp(argv[i], "--games") && more)
      options.games = std::atoi(argv[++i]);
    else if (!std::strcmp(argv[i], "--first-seed") && more)
      options.first_seed = static_cast<unsigned>(std::strtoul(argv[++i], nullptr, 10));
    else if (!std::strcmp(argv[i], "--cap-minutes") && more)
      options.cap_minutes = std::atoi(argv[++i]);
    else if (!std::strcmp(argv[i], "--only") && more)
      options.only = std::atoi(argv[++i]);
    else if (!std::strcmp(argv[i], "--each"))
      options.each = true;
    else {
      std::fprintf(stderr,
                   "usage: partner_figures [--games N] [--first-seed S] [--cap-minutes M] "
                   "[--each] [--only 0..4]\n");
      return 2;
    }
  }
  if (options.games < 1 || options.cap_minutes < 4) {
    std::fprintf(stderr, "partner_figures: at least one game, and at least 4 minutes each\n");
    return 2;
  }

  start_headless_allegro();
  if (const std::string error = load_game_pictures(POLARITY_SOURCE_DIR); !error.empty()) {
    std::fprintf(stderr, "partner_figures: %s\n", error.c_str());
    return 1;
  }
  const int cap = options.cap_minutes * 60 * ticks_per_second;
  std::printf("%d games each, seeds %u .. %u, capped at %d minutes of play\n", options.games,
              options.first_seed, options.first_seed + options.games - 1, options.cap_minutes);
  std::printf("%-16s %-34s %-34s %-34s %s\n", "hands", "highest day: median (quartiles; range)",
              "points at 3:00", "seconds played", "capped");
  for (const Hands hands :
       {Hands::idle, Hands::random, Hands::greedy, Hands::two_partners, Hands::partner_beside}) {
    if (options.only >= 0 && options.only != static_cast<int>(hands)) continue;
    std::vector<int> days, points, seconds_played;
    // The partner's hands, per magnet it steered, and the idle magnet's path.
    std::vector<int> changes_a_minute, reversals_a_minute, short_holds_percent, idle_path_per_90s;
    int capped = 0;
    for (int g = 0; g < options.games; ++g) {
      const unsigned seed = options.first_seed + static_cast<unsigned>(g);
      const GameFigures f = play_whole_game(hands, seed, cap);
      days.push_back(f.highest_day);
      points.push_back(f.points_at_3_minutes);
      seconds_played.push_back(f.ticks / ticks_per_second);
      capped += f.capped;
      if (f.steered_ticks > 0) {
        changes_a_minute.push_back(f.key_changes * 60 * ticks_per_second / f.steered_ticks);
        reversals_a_minute.push_back(f.reversals * 60 * ticks_per_second / f.steered_ticks);
        short_holds_percent.push_back(f.holds ? 100 * f.short_holds / f.holds : 0);
      }
      if (hands == Hands::partner_beside)
        idle_path_per_90s.push_back(static_cast<int>(std::lround(
            f.idle_path * 90 * ticks_per_second / (f.lost_tick >= 0 ? f.lost_tick + 1 : f.ticks))));
      if (options.each)
        std::printf("  %s seed %u: day %d, %d points at 3:00, %d ticks%s\n", hands_name(hands),
                    seed, f.highest_day, f.points_at_3_minutes, f.ticks,
                    f.capped ? " (capped)" : "");
      if (options.each && f.steered_ticks > 0)
        std::printf("    %d key changes, %d reversals, %d holds (%d short), idle path %.0f\n",
                    f.key_changes, f.reversals, f.holds, f.short_holds, f.idle_path);
      if (options.each && f.lost_tick >= 0)
        std::printf("    a magnet was flung out of the field at tick %d\n", f.lost_tick);
      if (options.each) std::fflush(stdout);
    }
    std::printf("%-16s %-34s %-34s %-34s %d\n", hands_name(hands), spread(days).c_str(),
                spread(points).c_str(), spread(seconds_played).c_str(), capped);
    if (!changes_a_minute.empty())
      std::printf(
          "%-16s key changes a minute %s, reversals a minute %s, holds of 0.1 s or less %s %%\n",
          "", spread(changes_a_minute).c_str(), spread(reversals_a_minute).c_str(),
          spread(short_holds_percent).c_str());
    if (!idle_path_per_90s.empty())
      std::printf("%-16s idle magnet's path, pixels per 90 s %s\n", "",
                  spread(idle_path_per_90s).c_str());
    std::fflush(stdout);
  }
  return 0;
}

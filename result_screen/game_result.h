// A game's result, followed tick by tick from outside the rules, and the
// screens that show it: the result after the red fade of a game over, and
// the best days on the title between demos.
#pragma once

#include "best_days/best_days.h"

#include <allegro.h>

#include <functional>
#include <string>

// The file the best days are kept in: best_days_path() in the game, set by
// main; "" (tests, a home without a state folder) keeps no table. Main
// thread.
extern std::string best_days_file;

// What one game came to.
struct GameResult {
  int day = 0;    // the day reached
  int score = 0;  // 100 for each day won, and the best score of the last day
  int ticks = 0;  // ticks of play, the day cards' included
  PlayedAs how = PlayedAs::keyboard;
};

// A result followed tick by tick. Plain data, so that a network game keeps
// it in its snapshots and a tick played again after a rollback is not
// counted twice.
struct ResultFollower {
  GameResult result;
  int day_seen = 0;
  int best_score_of_day = 0;
  // Follows one tick, after it ran: whether the game runs, its day and
  // score, whether the partner steered.
  void note_tick(bool game_running, int day_now, int score_now, bool partner_steered);
};

// A game starts: the result is followed from nothing. Called by run_game
// before the first day card.
void start_result();

// Follows one tick of the rules: the day, the score, the time, and whether
// the partner steered. Called by run_gathered_tick after each tick.
void note_result_tick();

// The result of the game followed since start_result.
GameResult game_result();

// The game's result as the table keeps it, ending at date.
BestDay best_day_of(const GameResult &result, std::int64_t date);

// "2:41": minutes and seconds of a number of ticks.
std::string played_time(int ticks);

// Draws the result screen onto bmp (a field-sized 32-bit bitmap): game
// over, the day, the score and the time played, whether it entered the
// best days at place (-1: it did not) and, when it did, the table with its
// line marked.
void draw_result(BITMAP *bmp, const GameResult &result, const BestDays &table, int place);

// Draws the best days onto bmp, the line at highlight (-1: none) marked;
// its heading at top. Used by both screens.
void draw_best_days(BITMAP *bmp, const BestDays &table, int highlight, int top);

// After the red fade of a game over: enters the game in the table (written
// at once when it gets in; a failure is one line on stderr) and shows the
// result until a key is pressed or result_seconds pass; then waits for the
// keys to be let go. ESC or a stop request end it at once. Called by
// run_game.
constexpr int result_seconds = 15;
void show_game_result();
// The same for a result followed elsewhere (a network game's); each_beat,
// when given, runs once a beat while the result shows (the network game
// keeps its connection alive with it).
void show_game_result(const GameResult &result, const std::function<void()> &each_beat);

// On the title left alone, before a demo: the best days for
// best_days_seconds, when there are any. Returns true when a key or button
// ended it (the title comes back), false when there were none or the time
// ran out (the demo follows). Called by the title phase.
constexpr int best_days_seconds = 10;
bool show_best_days_while_alone();

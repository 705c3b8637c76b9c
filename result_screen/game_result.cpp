/*
 * Follows a game tick by tick to build its result, shows that result as a game-over screen, and
 * keeps a table of best days in best_days_file. start_result resets the follower, note_result_tick
 * feeds it the running flag, day, score and partner_steers each tick, and game_result reads what
 * it gathered. show_game_result enters the result into the table, writes the table back when it
 * took a place, and shows the screen until a touch or result_seconds pass.
 * show_best_days_while_alone shows the table alone between games.
 */
#include "result_screen/game_result.h"

#include "attract/attract.h"
#include "display/show.h"
#include "pacing/pacing.h"
#include "partner/partner_choice.h"
#include "pictures/canvas.h"
#include "stop_requests/stop_requests.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

// When empty, best days are neither read nor written, and every table starts empty.
std::string best_days_file;

namespace {

constexpr int beats_per_second = 60;

ResultFollower followed;

// Text in the game's font, each pixel a scale x scale block, centred on x.
void scaled_text(BITMAP *bmp, const std::string &text, int x, int top, int scale, int colour) {
  const int w = text_length(font, text.c_str()), h = text_height(font);
  if (w <= 0) return;
  BITMAP *glyphs = create_bitmap(w, h);
  clear_to_color(glyphs, bitmap_mask_color(glyphs));
  textout_ex(glyphs, font, text.c_str(), 0, 0, colour, -1);
  // Left edge is x less half the scaled width: text 72 pixels wide at scale 2 spans 144 pixels
  // from x-72.
  stretch_sprite(bmp, glyphs, x - w * scale / 2, top, w * scale, h * scale);
  destroy_bitmap(glyphs);
}

std::string place_words(int place) {
  static const char *const ordinals[best_days_kept] = {"1st", "2nd", "3rd", "4th", "5th",
                                                       "6th", "7th", "8th", "9th", "10th"};
  // place counts from 0 and must be below best_days_kept: place 0 gives "A new best day: 1st of
  // ...".
  return std::string("A new best day: ") + ordinals[place] + " of " +
         std::to_string(best_days_kept);
}

std::string date_text(std::int64_t date) {
  const std::time_t t = static_cast<std::time_t>(date);
  std::tm local{};
  char text[16] = "";
  // When the date cannot be converted the text stays empty.
  if (localtime_r(&t, &local)) std::strftime(text, sizeof text, "%Y-%m-%d", &local);
  return text;
}

void wait_for_keys_let_go() {
  while (anything_touched() && !stop_requested()) {
    wait_for_screen_beat();
    // Showing the buffer each beat keeps the window drawn while waiting.
    show_buffer();
  }
}

// Shows what draw put in buffer once per beat for at most seconds, until a
// key or button is pressed (those held on entry once let go). True when one
// was.
bool show_until_touched(int seconds, const std::function<void()> &each_beat = {}) {
  bool held_on_entry = anything_touched();
  for (int beat = 0; beat < seconds * beats_per_second && !stop_requested(); ++beat) {
    wait_for_screen_beat();
    if (each_beat) each_beat();
    show_buffer();
    const bool touched = anything_touched();
    // Keys held on entry are ignored until a beat finds nothing touched; only a press after that
    // counts.
    if (held_on_entry) {
      held_on_entry = touched;
      continue;
    }
    if (touched) {
      if (key[KEY_ESC]) quit = true;
      // Waiting for release keeps the same press from acting on the next screen.
      wait_for_keys_let_go();
      return true;
    }
  }
  return false;
}

}  // namespace

void ResultFollower::note_tick(bool game_running, int day_now, int score_now,
                               bool partner_steered) {
  // Ticks before day 1 or outside a running game count neither towards the time nor the score.
  if (!game_running || day_now <= 0) return;
  ++result.ticks;
  if (day_now != day_seen) {
    day_seen = day_now;
    // A new day starts its best score at 0, so a day's share is never negative.
    best_score_of_day = 0;
  }
  best_score_of_day = std::max(best_score_of_day, score_now);
  result.day = day_now;
  // Day 3 with a best of 42 scores 2 * 100 + 42 = 242.
  result.score = (day_now - 1) * 100 + best_score_of_day;
  // Moves from keyboard to partner once, and nothing here moves it back.
  if (partner_steered && result.how == PlayedAs::keyboard) result.how = PlayedAs::partner;
}

void start_result() { followed = ResultFollower{}; }

void note_result_tick() { followed.note_tick(running, day, score, partner_steers); }

GameResult game_result() { return followed.result; }

BestDay best_day_of(const GameResult &result, std::int64_t date) {
  BestDay g;
  g.day = result.day;
  g.score = result.score;
  g.date = date;
  g.how = result.how;
  return g;
}

std::string played_time(int ticks) {
  // 3725 ticks give 62 seconds, shown as "1:02".
  const int seconds = ticks / beats_per_second;
  char text[32];
  std::snprintf(text, sizeof text, "%d:%02d", seconds / 60, seconds % 60);
  return text;
}

void draw_best_days(BITMAP *bmp, const BestDays &table, int highlight, int top) {
  const int centre = bmp->w / 2;
  scaled_text(bmp, "THE BEST DAYS", centre, top, 2, makecol(255, 255, 64));
  const int grey = makecol(160, 160, 160);
  char line[96];
  std::snprintf(line, sizeof line, "%-4s %4s %6s  %-10s  %-19s", "", "DAY", "SCORE", "DATE",
                "PLAYED");
  textout_centre_ex(bmp, font, line, centre, top + 30, grey, -1);
  for (size_t i = 0; i < table.size(); ++i) {
    const BestDay &g = table[i];
    std::snprintf(line, sizeof line, "%3zu. %4d %6d  %-10s  %-19s", i + 1, g.day, g.score,
                  date_text(g.date).c_str(), played_as_words(g.how));
    // Rows stand 14 pixels apart below the heading line; highlight -1 marks none.
    const int y = top + 46 + static_cast<int>(i) * 14;
    const bool marked = static_cast<int>(i) == highlight;
    if (marked)
      rectfill(bmp, centre - text_length(font, line) / 2 - 4, y - 3,
               centre + text_length(font, line) / 2 + 4, y + 10, makecol(96, 0, 0));
    textout_centre_ex(bmp, font, line, centre, y, marked ? makecol(255, 255, 64) : white, -1);
  }
  if (table.empty()) textout_centre_ex(bmp, font, "No games yet.", centre, top + 46, white, -1);
}

void draw_result(BITMAP *bmp, const GameResult &result, const BestDays &table, int place) {
  clear_to_color(bmp, makecol(0, 0, 0));
  const int centre = bmp->w / 2;
  scaled_text(bmp, "GAME OVER", centre, 30, 4, makecol(255, 64, 64));
  scaled_text(bmp, "Day " + std::to_string(result.day), centre - 180, 90, 2, white);
  scaled_text(bmp, "Score " + std::to_string(result.score), centre, 90, 2, white);
  scaled_text(bmp, "Time " + played_time(result.ticks), centre + 180, 90, 2, white);
  textout_centre_ex(bmp, font, (std::string("Played ") + played_as_words(result.how)).c_str(),
                    centre, 118, makecol(160, 160, 160), -1);
  scaled_text(bmp, place >= 0 ? place_words(place) : "Not among the best days", centre, 140, 2,
              place >= 0 ? makecol(255, 255, 64) : makecol(160, 160, 160));
  if (place >= 0) draw_best_days(bmp, table, place, 190);
  textout_centre_ex(bmp, font, "Press a key", centre, 440, makecol(160, 160, 160), -1);
}

void show_game_result() { show_game_result(game_result(), {}); }

void show_game_result(const GameResult &result, const std::function<void()> &each_beat) {
  // Day 0 means no day was reached, and no screen or table entry follows.
  if (result.day <= 0) return;
  const std::string &path = best_days_file;
  BestDays table = path.empty() ? BestDays{} : read_best_days(path);
  // A place of 0 or more means the result entered the table, which is then highlighted in the
  // table drawn below.
  const int place = enter_best_day(table, best_day_of(result, std::time(nullptr)));
  std::string error;
  if (place >= 0 && !path.empty() && !write_best_days(path, table, &error))
    std::fprintf(stderr, "polarity: %s\n", error.c_str());
  draw_result(buffer, result, table, place);
  show_until_touched(result_seconds, each_beat);
}

bool show_best_days_while_alone() {
  const std::string &path = best_days_file;
  const BestDays table = path.empty() ? BestDays{} : read_best_days(path);
  // Shows nothing and returns false when there are no best days to show.
  if (table.empty()) return false;
  clear_to_color(buffer, makecol(0, 0, 0));
  draw_best_days(buffer, table, -1, 90);
  const bool touched = show_until_touched(best_days_seconds);
  // The title comes back over a clean picture.
  clear_to_color(buffer, makecol(0, 0, 0));
  return touched;
}

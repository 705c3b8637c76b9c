// An hour of play at full speed with random keys: nothing on the field ever
// becomes a NaN or an infinity, every active ball ends each tick on the
// screen, and the game goes through several days.
#include "controls/controls.h"
#include "field/balls.h"
#include "field/players.h"
#include "game/main_loop.h"
#include "game_fixture.h"
#include "pictures/canvas.h"
#include "presentation/frame.h"
#include "rules/ball_motion.h"
#include "rules/balls.h"
#include "rules/days.h"
#include "rules/players.h"
#include "sound/samples.h"

#include <algorithm>
#include <cmath>
#include <random>
#include <sstream>
#include <string>

namespace {

constexpr int hour_of_ticks = 60 * 60 * ticks_per_second;
// Frames are drawn now and then only, to keep the run short; drawing is
// exercised all the same.
constexpr int ticks_per_frame = 10;

bool finite(float v) { return std::isfinite(v); }

// What must hold after every tick; empty when all is well.
std::string field_fault() {
  std::ostringstream fault;
  for (int i = 0; i < player_count; ++i) {
    const Player &player = p[i];
    if (!finite(player.x) || !finite(player.y) || !finite(player.vx) || !finite(player.vy))
      fault << "player " << i << " at " << player.x << "," << player.y << " moving " << player.vx
            << "," << player.vy << "; ";
  }
  for (int i = 0; i < max_balls; ++i) {
    const Ball &ball_entry = b[i];
    if (i >= ball_count) {
      if (ball_entry.x != parked_position || ball_entry.y != parked_position)
        fault << "parked ball " << i << " at " << ball_entry.x << "," << ball_entry.y << "; ";
      continue;
    }
    if (!finite(ball_entry.vx) || !finite(ball_entry.vy) || !finite(ball_entry.spin))
      fault << "ball " << i << " moving " << ball_entry.vx << "," << ball_entry.vy << " spin "
            << ball_entry.spin << "; ";
    // The four edge tests leave 0 <= x < field_width and 0 <= y < field_height: a
    // ball put back on coordinate 0 by a later test keeps it.
    if (!(ball_entry.x >= 0 && ball_entry.x < field_width && ball_entry.y >= 0 &&
          ball_entry.y < field_height))
      fault << "ball " << i << " at " << ball_entry.x << "," << ball_entry.y << "; ";
  }
  return fault.str();
}

class LongRunTest : public GameTest {
 protected:
  void SetUp() override {
    GameTest::SetUp();
    record_sounds();
    show_cards_at_once();
  }
};

TEST_F(LongRunTest, AnHourOfRandomPlayStaysFiniteAndOnTheScreen) {
  // The keys have their own generator, so the game's draws stay its own.
  std::mt19937 hands(20240611);
  const int first_keys[] = {KEY_LEFT, KEY_RIGHT}, second_keys[] = {KEY_A, KEY_D};
  int hold = 0;

  running = true;
  change_day_shown();
  int highest_day = day, new_days = 0, games = 1;

  for (int tick = 0; tick < hour_of_ticks; ++tick) {
    // Each player holds one of the two keys, switching at random within two
    // seconds: the magnets sweep the field and catch enough to win days.
    if (--hold <= 0) {
      const int first = static_cast<int>(hands() % 2), second = static_cast<int>(hands() % 2);
      key[first_keys[first]] = 1;
      key[first_keys[1 - first]] = 0;
      key[second_keys[second]] = 1;
      key[second_keys[1 - second]] = 0;
      hold = 1 + static_cast<int>(hands() % 120);
    }
    // The 1 Hz timer, and the main thread applying its beat.
    if (tick % ticks_per_second == 0) {
      calc_fps();
      apply_due_beats();
    }

    const int day_before = day;
    gather_controls();
    listen_Input(controls);
    update_players();
    update_balls_shown();
    update_events_shown();
    if (day != day_before) ++new_days;
    highest_day = std::max(highest_day, day);

    const std::string fault = field_fault();
    ASSERT_TRUE(fault.empty()) << "tick " << tick << ", day " << day << ": " << fault;

    if (!running) {
      // Game over: the next game starts at day 1, as after the title screen.
      ++games;
      day = 0;
      running = true;
      change_day_shown();
    }
    if (tick % ticks_per_frame == 0) draw_play_frame();
  }

  RecordProperty("highest_day", highest_day);
  RecordProperty("new_days", new_days);
  RecordProperty("games", games);
  EXPECT_GE(highest_day, 3);
  EXPECT_GE(new_days, 10);
  EXPECT_GE(games, 2) << "a game over must have been met as well";
}

}  // namespace

/*
 * Runs the rules by tick, frame and beat. count_frame and brain_test run from tick under network
 * rules and from frame_step otherwise, so each ruleset counts frames on exactly one path.
 */
#include "rules/step.h"

#include "rules/ball_motion.h"
#include "rules/happenings.h"
#include "rules/players.h"
#include "rules/random.h"
#include "rules/state.h"

bool tick(const Ruleset &rules, ControlSet held, int &countdown) {
  // A card tick uses up the whole tick: no controls, not even quit.
  if (card_ticks_left > 0) {
    --card_ticks_left;
    return true;
  }
  listen_Input(held);
  if (!running) {
    day = 0;
    // Returns false on the tick that brings countdown to 0; a countdown of 1 ends at once.
    return --countdown > 0;
  }
  update_players();
  update_balls(rules);
  update_events(rules);
  if (rules.frames_with_ticks) {
    count_frame();
    if (brain_test()) happenings.marks.push_back({MarkKind::brain});
  }
  return true;
}

void beat() {
  frame_count = 0;
  ++seconds;
}

void start_game(const Ruleset &rules) {
  leave_day_card();
  running = true;
  change_day(rules);
}

int count_frame() { return ++frame_count; }

bool brain_test() {
  // Every call draws one number, whatever the outcome. For example, r = 12 with seconds = 24
  // passes and bumps seconds to 25.
  const int r = game_rand() % 4 + 10;
  if (seconds % r != 0) return false;
  ++seconds;
  return true;
}

void frame_step(const Ruleset &rules, FrameDraws *draws) {
  draws->numbers.clear();
  draws->next = 0;
  draws->brain = false;
  draws->counted = !rules.frames_with_ticks;
  // Under network rules the tick has already counted, and no numbers are drawn here.
  if (!draws->counted) return;
  draws->frame = count_frame();
  draws->brain = brain_test();
  // As many numbers as the picture will use, in its order.
  int needed = 0;
  // The count must match what the picture uses, or its draws run short or leave numbers unused.
  if (magnet_distance_sq() > tether_distance_sq) needed += tether_lines * 4;
  for (const Player &player : p)
    if (player.near) needed += sparks * (1 + 2 * 4);
  for (int i = 0; i < needed; ++i) draws->numbers.push_back(game_rand());
}

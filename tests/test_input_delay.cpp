// The adapting input delay: the delay a round trip and a jitter call for,
// and the planner that measures the jitter from the arrivals and asks for a
// change only after enough of them and not too often.
#include "netplay/input_delay.h"
#include "rollback/rollback.h"

#include <gtest/gtest.h>

namespace {

TEST(InputDelayTest, TheDelayKeepsAKeysWayInsideHalfTheWindow) {
  struct Case {
    int round_trip_ms;
    double jitter_ticks;
    int delay;
  };
  const Case cases[] = {
      {0, 0, 1},                  // never below the default
      {100, 0, 1},                // 3 ticks out and one to send: 4, all within the budget
      {110, 0, 1},                // 3.3 + 1 rounds up to 5: still 1
      {150, 0, 2},                // 4.5 + 1 rounds up to 6
      {150, 0.5, 3},              // 4.5 + 1 + 1 rounds up to 7
      {150, 1.0, 4},              // 4.5 + 2 + 1 rounds up to 8
      {300, 0, max_input_delay},  // never above the largest
  };
  for (const Case &c : cases)
    EXPECT_EQ(delay_for(c.round_trip_ms, c.jitter_ticks), c.delay)
        << c.round_trip_ms << " ms, " << c.jitter_ticks << " ticks";
}

TEST(InputDelayTest, ThePlannerMeasuresTheSpreadAndChangesAfterEnoughAndNotTooOften) {
  DelayPlanner steady;
  for (std::uint32_t t = 0; t < 100; ++t) steady.note_arrival(t, t + 5);
  EXPECT_DOUBLE_EQ(steady.jitter_ticks(), 0);

  // Arrivals 4 and 6 ticks late by turns: a spread of about a tick.
  DelayPlanner uneven;
  for (std::uint32_t t = 0; t < 100; ++t) uneven.note_arrival(t, t + (t % 2 ? 6 : 4));
  EXPECT_NEAR(uneven.jitter_ticks(), 1.0, 0.02);

  // 150 ms with that jitter calls for 4; nothing before two seconds of
  // steps, then the change, then nothing for three seconds though the
  // delay in force stays 1.
  int asked_at = -1;
  for (int step = 1; step <= delay_sample_steps + steps_between_delay_changes + 1; ++step) {
    const int wanted = uneven.step(150, 1);
    if (wanted == 0) continue;
    if (asked_at < 0) {
      EXPECT_EQ(step, delay_sample_steps);
      EXPECT_EQ(wanted, 4);
      asked_at = step;
    } else {
      EXPECT_EQ(step - asked_at, steps_between_delay_changes);
    }
  }
  EXPECT_GT(asked_at, 0);
  // The delay wanted in force: no change.
  DelayPlanner settled;
  for (int step = 0; step < 3 * delay_sample_steps; ++step) EXPECT_EQ(settled.step(50, 1), 0);
}

}  // namespace

// Both machines' network games in one process over the real link, on
// loopback UDP through a simulated bad network: the host's own magnet does
// not wait for the network, it moves on the tick after its key is pressed.
#include "game_fixture.h"
#include "netplay/enet_link.h"
#include "netplay/online_peer.h"
#include "netplay/online_state.h"
#include "pictures/canvas.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::uint32_t game_seed = 2026;
// Past the day card at the start, in ticks.
constexpr std::uint32_t press_at = 240;
constexpr auto bound = std::chrono::seconds(20);

// The first magnet after `ticks` ticks of a game run straight on, the host
// thrusting down-right from tick `thrust_from` and the joiner never.
Player first_magnet(std::uint32_t ticks, std::uint32_t thrust_from) {
  OnlineGame game(game_seed, false);
  for (std::uint32_t t = 0; t < ticks; ++t)
    game.run_tick(both_players(t >= thrust_from ? down_right_input : 0, 0), false);
  return p[0];
}

bool same(const Player &a, const Player &b) {
  return a.x == b.x && a.y == b.y && a.vx == b.vx && a.vy == b.vy;
}

// The game set up headless, its pictures loaded.
class OnlineLinkTest : public GameTest {};

TEST_F(OnlineLinkTest, TheHostsMagnetMovesOnTheTickAfterItsKeyThroughABadNetwork) {
  LinkSetup setup;
  setup.credentials = {"1.0", "ACEF", 1, 0};
  setup.conditions = {50, 10, 3};
  setup.seed = 3;
  std::string error;
  auto host_link = EnetLink::host(0, setup, &error);
  ASSERT_TRUE(host_link) << error;
  auto join_link = EnetLink::join("127.0.0.1", host_link->port(), setup, &error);
  ASSERT_TRUE(join_link) << error;
  const auto start = Clock::now();
  while (!(host_link->connected() && join_link->connected()) && Clock::now() - start < bound) {
    host_link->service();
    join_link->service();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_TRUE(host_link->connected() && join_link->connected());

  // Each side's rules' state is put in place for its step, as two machines
  // each have their own.
  std::vector<std::uint8_t> state[2];
  bool saved[2] = {false, false};
  OnlineSetup host_setup;
  host_setup.host = true;
  host_setup.seed = game_seed;
  host_setup.record = false;
  OnlineSetup join_setup = host_setup;
  join_setup.host = false;
  std::unique_ptr<OnlinePeer> peer[2];
  peer[0] = std::make_unique<OnlinePeer>(*host_link, host_setup);
  peer[0]->game()->save(&state[0]);
  saved[0] = true;
  peer[1] = std::make_unique<OnlinePeer>(*join_link, join_setup);

  std::uint32_t pressed_tick = 0;
  bool pressed = false;
  Player before_move{}, after_move{};
  bool seen_before = false, seen_after = false;
  // Ticks fall due by the clock, a 60th of a second each, as the game's
  // clock gives them: a machine that waited plays them after.
  const auto began = Clock::now();
  long given[2] = {0, 0};
  while (!seen_after && Clock::now() - start < bound) {
    const long due_by_now =
        std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - began).count() * 60 /
        1000000;
    for (int side = 0; side < 2; ++side) {
      if (saved[side]) peer[side]->game()->restore(state[side]);
      LocalActions actions;
      std::uint32_t tick = 0;
      if (side == 0) {
        tick = peer[0]->session()->tick();
        if (tick >= press_at) actions.held = control_bit(control_p1_down_right);
      }
      int due = static_cast<int>(due_by_now - given[side]);
      given[side] = due_by_now;
      // About the press, the host runs a tick a step at most, so that each
      // tick's magnet is seen (the ticks left over are run later).
      if (side == 0 && peer[0]->session()->tick() + max_prediction >= press_at)
        due = std::min(due, 1);
      ASSERT_TRUE(peer[side]->step(due, actions)) << "side " << side;
      if (side == 0) {
        const std::uint32_t ran_to = peer[0]->session()->tick();
        if (!pressed && tick >= press_at && ran_to > tick) {
          // The step that saw the key first ran tick `tick`.
          pressed = true;
          pressed_tick = tick;
          before_move = p[0];
          seen_before = true;
        } else if (pressed && ran_to == pressed_tick + 2) {
          after_move = p[0];
          seen_after = true;
        }
      }
      if (peer[side]->game()) {
        peer[side]->game()->save(&state[side]);
        saved[side] = true;
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ASSERT_TRUE(seen_before && seen_after) << "the host did not get past tick " << press_at + 2;
  peer[1].reset();
  peer[0].reset();

  // Up to the tick of the press the magnet went as if no key were held; on
  // the next tick it moved with the thrust, without waiting for the other
  // machine to hear of it.
  EXPECT_TRUE(same(before_move, first_magnet(pressed_tick + 1, press_at * 100)));
  const Player unpushed = first_magnet(pressed_tick + 2, press_at * 100);
  EXPECT_FALSE(same(after_move, unpushed)) << "the magnet did not move on the next tick";
  EXPECT_TRUE(same(after_move, first_magnet(pressed_tick + 2, pressed_tick + 1)));
}

}  // namespace

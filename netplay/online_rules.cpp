#include "netplay/online_rules.h"

#include "display/show.h"
#include "field/ball_motion.h"
#include "field/players.h"
#include "game/days.h"
#include "game/random.h"
#include "game/rules_state.h"
#include "game/state.h"
#include "presentation/effects.h"
#include "presentation/frame.h"

#include <type_traits>

bool online_rules = false;
int card_ticks_left = 0;

namespace {

// Sets every variable of the list to zero (false).
struct Zeroer {
  void operator()(GeneratorState) {}
  void operator()(std::atomic<int> &variable) { variable = 0; }
  template <typename T>
  void operator()(T &variable) {
    static_assert(std::is_arithmetic_v<T>);
    variable = T{};
  }
};

// The values the process starts with (state.cpp), where they are not zero.
constexpr float start_factor = 0.05f;

}  // namespace

void online_day_card() { card_ticks_left = online_card_ticks; }

void start_online_rules(std::uint32_t seed) {
  for_each_rules_variable(Zeroer{});
  bnanas = true;
  time_is_money = start_factor;
  time_is_kameli = start_factor;
  game_srand(seed);
  card_ticks_left = 0;
}

bool run_online_tick(int &countdown) {
  if (card_ticks_left > 0) {
    --card_ticks_left;
    return true;
  }
  listen_Input();
  if (!running) {
    day = 0;
    return --countdown > 0;
  }
  update_players();
  update_balls();
  update_events();
  count_frame();
  brain_test();
  return true;
}

void draw_online_frame() {
  if (card_ticks_left > 0) {
    slide_screen_blue();
    draw_day();
    show_buffer();
  } else if (running) {
    draw_screen();
  } else {
    slide_screen_red();
    show_buffer();
  }
}

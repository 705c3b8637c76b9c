#include "netplay/online_rules.h"

#include "rules/days.h"
#include "rules/random.h"
#include "rules/rules_state.h"
#include "rules/state.h"

#include <type_traits>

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

void start_online_rules(std::uint32_t seed) {
  for_each_rules_variable(Zeroer{});
  bnanas = true;
  time_is_money = start_factor;
  time_is_kameli = start_factor;
  game_srand(seed);
  leave_day_card();
}

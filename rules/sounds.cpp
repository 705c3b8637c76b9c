/*
 * Gives each Effect a fixed EffectRule and draws a Sound from it. The rules table must follow the
 * Effect enum's order.
 */
#include "rules/sounds.h"

#include "rules/random.h"

namespace {

constexpr int centre = 128;

// Indexed by Effect.
constexpr EffectRule rules[] = {
    {255, 128, centre, 1000, 300, 0},  // good_catch
    {255, 128, centre, 1000, 300, 0},  // evil_catch
    {255, 0, centre, 1000, 0, 0},      // poles_flip
    {255, 0, centre, 2000, 0, 0},      // next_day: twice as fast
    {255, 0, centre, 500, 0, 0},       // game_over: half speed
};

int minus_random(int value, int spread) {
  // A zero spread draws nothing, so poles_flip, next_day and game_over leave the generator alone.
  // A catch draws twice: 1000 less 0 to 299 gives 701 to 1000, and 255 less 0 to 127 gives 128 to
  // 255.
  return spread > 0 ? value - game_rand() % spread : value;
}

}  // namespace

const EffectRule &effect_rule(Effect effect) { return rules[static_cast<int>(effect)]; }

Sound draw_sound(Effect effect) {
  const EffectRule &rule = effect_rule(effect);
  const int frequency = minus_random(rule.frequency, rule.frequency_spread);
  const int volume = minus_random(rule.volume, rule.volume_spread);
  // Pan and loop come from the rule unchanged.
  return {effect, volume, rule.pan, frequency, rule.loop};
}

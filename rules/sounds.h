// The sounds the rules make, as numbers: which effect, and the volume, pan
// and frequency it plays at, the random parts already drawn from the rules'
// generator at the point of the rule that makes it. The sound device plays
// them or not; the rules go the same either way.
#pragma once

// Every event that makes a sound.
enum class Effect { good_catch, evil_catch, poles_flip, next_day, game_over };

// How an effect plays: play_sample's volume (0 ... 255), pan (128 centre)
// and frequency (1000 the recorded speed), each less a random 0 ... spread - 1
// where a spread is given. Of two spreads the frequency's number is drawn first.
struct EffectRule {
  int volume;
  int volume_spread;
  int pan;
  int frequency;
  int frequency_spread;
  int loop;
};
const EffectRule &effect_rule(Effect effect);

// One sound to play, as play_sample takes it.
struct Sound {
  Effect effect;
  int volume, pan, frequency, loop;
};

// The effect's sound with its random parts drawn from the generator now.
Sound draw_sound(Effect effect);

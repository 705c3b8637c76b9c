// The three synthesised sound effects and the table of where they play.
#pragma once

#include "rules/sounds.h"

#include <allegro.h>

// Created by generate_samples, left to Allegro at exit.
extern SAMPLE *buzz1;        // good ball caught
extern SAMPLE *buzz2;        // evil ball caught
extern SAMPLE *pole_change;  // pole change, next day, game over

// Synthesises the three samples. Called by initialize once, before the
// title screen; needs no sound device. A sample there is no memory for stays
// nullptr and is never played.
void generate_samples();

// Plays a sound the rules made: its effect's sample at its volume, pan and
// frequency. Called by the shells for the sounds a step left.
void play_sound(const Sound &sound);

// Plays the effect's sample, its random parts drawn from the rules'
// generator now (draw_sound): as the rules would make it.
void play_effect(Effect effect);

// How an effect plays: its sample and its rule's numbers (rules/sounds.h).
// The sound test reads it to know what to listen for.
struct Playback {
  SAMPLE *const *sample;
  int volume;
  int volume_spread;
  int pan;
  int frequency;
  int frequency_spread;
  int loop;
};
const Playback &effect_playback(Effect effect);

// The setting initialize gives set_volume_per_voice: each voice plays at up
// to 2^(1 - setting) of full scale, so that several sound at once unclipped.
// The sound test computes the expected gains from it.
constexpr int volume_per_voice = 3;

// Where play_effect sends a sample: Allegro's play_sample in the game; tests
// point it at a recorder. Arguments as play_sample's.
using SamplePlayer = void (*)(SAMPLE *sample, int volume, int pan, int frequency, int loop);
extern SamplePlayer sample_player;

// The three synthesised sound effects and the table of where they play.
#pragma once

#include <allegro.h>

// Created by generate_samples, left to Allegro at exit.
extern SAMPLE *buzz1;        // good ball caught
extern SAMPLE *buzz2;        // evil ball caught
extern SAMPLE *pole_change;  // pole change, next day, game over

// Synthesises the three samples. Called by initialize once, before the
// title screen; needs no sound device. A sample there is no memory for stays
// nullptr and is never played.
void generate_samples();

// Every event that makes a sound.
enum class Effect { good_catch, evil_catch, poles_flip, next_day, game_over };

// Plays the effect's sample with its volume, pan and frequency. Called once
// per event by update_balls, update_events and change_day.
void play_effect(Effect effect);

// How an effect plays: play_sample's volume (0 ... 255), pan (128 centre)
// and frequency (1000 the recorded speed), each less a random 0 ... spread - 1
// where a spread is given. play_effect plays by it; the sound test reads it
// to know what to listen for.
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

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

// Where play_effect sends a sample: Allegro's play_sample in the game; tests
// point it at a recorder. Arguments as play_sample's.
using SamplePlayer = void (*)(SAMPLE *sample, int volume, int pan, int frequency, int loop);
extern SamplePlayer sample_player;

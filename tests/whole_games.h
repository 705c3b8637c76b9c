// Whole games played headless at full speed, one frame a tick as a steady
// machine draws them, by one of a few kinds of hands: for the partner's
// figures (bench/play) and the tests that hold those figures repeatable.
#pragma once

#include "controls/controls.h"

#include <string>

// Who steers the two magnets.
enum class Hands {
  idle,            // nobody: no control is ever held
  random,          // random_hands, both magnets
  greedy,          // greedy_hands, both magnets
  two_partners,    // the partner on both magnets
  partner_beside,  // the partner on the second magnet, nobody on the first
};

const char *hands_name(Hands hands);

// A simple rule for both magnets: each goes for the nearest good ball and
// runs from the nearest evil one, pushing along its diagonal. A
// control_source.
ControlSet greedy_hands();

// What one game came to.
struct GameFigures {
  int highest_day = 0;
  // Points at the end of the first 3 minutes of play (or at the game's end
  // when it came first), each day won counted as 100.
  int points_at_3_minutes = 0;
  int ticks = 0;        // ticks played until game over or the cap
  bool capped = false;  // still going at the cap
  // How the partner's hands went, over every magnet it steered: presses
  // and releases of its keys, holds of a key ended (and those of
  // short_hold_ticks or fewer), and ticks steered (one a tick for each magnet).
  int key_changes = 0;
  // Presses of the key opposite to the one pressed last: the magnet sent
  // back the way it came.
  int reversals = 0;
  int holds = 0;
  int short_holds = 0;
  // Short holds that ended with no ball within evil_near pixels of the
  // magnet while the balls were evil or about to turn (the beat at 10 or
  // more): no dodge.
  int short_holds_not_dodging = 0;
  int steered_ticks = 0;
  // Beside the idle player: how far the idle player's magnet went, in
  // pixels along its path (nothing else than the tether moves it), until
  // lost_tick when there is one.
  double idle_path = 0;
  // The first tick after which a magnet was flung out of the field, more
  // than the field's width or height beyond it; -1 when none was.
  int lost_tick = -1;
};

// A hold of this many ticks (0.1 s) or fewer is a short one.
constexpr int short_hold_ticks = 6;
constexpr double evil_near = 100;

// Plays one game from the seed (the game's generator, and the random
// hands' own) until game over or cap_ticks. Needs headless Allegro and the
// pictures loaded (load_game_pictures).
GameFigures play_whole_game(Hands hands, unsigned seed, int cap_ticks);

// Loads the game's own pictures from the source tree. Returns "" or the
// reason they could not be loaded.
std::string load_game_pictures(const std::string &source_dir);

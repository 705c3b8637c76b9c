// The rules a game is played by, fixed when it starts and handed to every
// step: at one keyboard as designed, or a network game's, whose rules follow
// the ticks both machines agree on instead of the frames and the wall clock
// of one machine.
#pragma once

struct Ruleset {
  // The frame rules (the frame count, the brain test) run once a tick and
  // the picture takes its random numbers from a generator of its own; else
  // they run once a frame and the picture's numbers are the rules' own.
  bool frames_with_ticks = false;
  // The day card: 0 for a phase of card_beats beats between ticks, with the
  // rest of the tick that won the day after it; else this many ticks that
  // run no rule, the new day set up at once.
  int card_ticks = 0;
  // The catch box: the size of the evil ball's picture.
  int catch_w = 0, catch_h = 0;
};

// Ticks a network game's day card lasts (3 seconds).
constexpr int network_card_ticks = 180;

constexpr Ruleset keyboard_rules(int catch_w, int catch_h) { return {false, 0, catch_w, catch_h}; }
constexpr Ruleset network_rules(int catch_w, int catch_h) {
  return {true, network_card_ticks, catch_w, catch_h};
}

// The rules that follow frames at one keyboard: each frame counts itself
// for the pace factor, tests for a brain flash that runs the beat on, and
// draws from the rules' generator the random numbers its picture jitters
// with (the tether's and the sparks'), in the order the picture uses them.
// A network game runs the count and the brain test with each tick instead
// and its picture draws nothing from the rules.
#pragma once

#include "rules/ruleset.h"

#include <cstddef>
#include <vector>

// The picture's jitter: a tether of tether_lines lines (4 numbers each)
// while the magnets are far apart, and sparks (each 1 + 2 x 4 numbers)
// about each magnet near a ball.
constexpr int tether_lines = 4;
constexpr int sparks = 6;

// What a frame step hands the picture.
struct FrameDraws {
  int frame = 0;             // this frame's number in the second: its parity picks the filter
  bool counted = false;      // frame is the rules' count; else the picture counts its own
  bool brain = false;        // the brain flashes in this frame
  std::vector<int> numbers;  // the picture's random numbers, in the order it uses them
  std::size_t next = 0;      // the next number to hand out
};

// Adds one to frame_count and returns it.
int count_frame();

// Draws r = 10 ... 13; when seconds is a multiple of r, advances seconds
// and returns true: the brain flashes.
bool brain_test();

// One frame of play under rules, into *draws (its memory reused): at one
// keyboard the count, the brain test and the picture's numbers; in a
// network game nothing of the rules (counted false). Called by the shells
// once per play frame.
void frame_step(const Ruleset &rules, FrameDraws *draws);

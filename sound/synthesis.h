// The arithmetic of the three sound effects, on plain arrays of sample
// values: the value formulas, the smoothing passes and the fast schedule of
// those passes. generate_samples runs it on the samples' own data; tests and
// benchmarks run it on arrays of their own.
#pragma once

#include <span>

constexpr int buzz_length = 20000;          // values of buzz1 and of buzz2
constexpr int pole_change_length = 200000;  // values of pole_change

// Smoothing passes of one effect: pass k = 0 ... count - 1 starts at
// first + spacing * k, and the passes run in that order.
struct SmoothingPasses {
  int first;
  int spacing;
  int count;
};

constexpr SmoothingPasses buzz1_passes{3000, 3000, 9};
constexpr SmoothingPasses buzz2_passes{0, 2000, 10};
constexpr SmoothingPasses pole_change_passes{0, 1000, 200};

// buzz1's unsmoothed value n, for n = 0 ... buzz_length - 1.
unsigned short buzz1_value(int n);

// buzz2's unsmoothed value for j = 1 ... buzz_length - 1; it is stored back to
// front, at position buzz_length - j.
unsigned short buzz2_value(int j);

// buzz2's trunc of its trigonometric sum: a sum outside the 32-bit integer
// range, or not a number, counts as 0.
int buzz2_whole(double sum);

// buzz2's fold of a whole sum v: (|v| * 1855217) mod 65536.
unsigned short buzz2_fold(int v);

// pole_change's unsmoothed value i, for i = 0 ... pole_change_length - 1.
unsigned short pole_change_value(int i);

// Fill e (buzz_length or pole_change_length values) with the effect's
// unsmoothed values. Called by generate_samples before smoothing.
void buzz1_values(std::span<unsigned short> e);
void buzz2_values(std::span<unsigned short> e);
void pole_change_values(std::span<unsigned short> e);

// One smoothing pass from start (0 or more; 0 begins at 1): e[m] becomes the
// average of e[m] and the already smoothed e[m - 1], rounded down, for m
// upwards to the end. A start at or past the end changes nothing.
void smoothing_pass(std::span<unsigned short> e, int start);

// All passes of an effect, one after the other. The reference for smooth.
void smooth_straightforward(std::span<unsigned short> e, SmoothingPasses passes);

// All passes of an effect, giving exactly the values of
// smooth_straightforward, several passes at a time. Called by
// generate_samples; takes a few milliseconds for pole_change.
void smooth(std::span<unsigned short> e, SmoothingPasses passes);

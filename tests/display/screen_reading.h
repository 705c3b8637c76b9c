// Reading the game's state back from a screenshot: where a picture stands,
// what the score bar says, which colour the trails are.
#pragma once

#include <allegro.h>

#include <optional>
#include <string>

// The centre of the best unchanged copy of a picture on the screen, with the
// share of its opaque pixels that match; nullopt when under min_share match.
struct Found {
  int x, y;
  double share;
};
std::optional<Found> find_picture_on(BITMAP *shot, BITMAP *picture, double min_share);

// Share of a picture's opaque pixels found unchanged with its top-left corner
// at (x, y).
double picture_match(BITMAP *shot, BITMAP *picture, int x, int y);

// The score the bar at the top shows: the white centre mark, then whole bars
// (two pixels wide, eleven high, three apart) all in the colour the score
// gives them. nullopt when the bar is not exactly that.
std::optional<int> read_score(BITMAP *shot);

// Pixels that are red only and blue only: the colours of the trails.
struct TrailColours {
  int red, blue;
};
TrailColours count_trails(BITMAP *shot);

// Which way the poles stand, told by the balls' look (pixels in colours only
// the evil or only the good ball picture has) or, when the balls are bananas,
// by the colour of the trails.
enum class Polarity { unknown, good, evil };
Polarity read_polarity(BITMAP *shot, BITMAP *evil_ball, BITMAP *good_ball);

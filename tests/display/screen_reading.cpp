/*
 * Reads the game's state back from a 32-bit screenshot by pixel colour: where a sprite stands,
 * what the score bar shows, and which polarity is in play. Colours are compared with & 0xFFFFFF,
 * so the top byte never matters. find_picture_on scores each candidate place with picture_match.
 * read_score uses count_bars and bar_is on both sides of the centre mark. read_polarity falls back
 * to count_trails when the ball sprites decide nothing.
 */
#include "screen_reading.h"

#include <set>

namespace {

// The mask colour is compared before masking, so only transparent pixels are left out of the set.
std::set<int> opaque_colours(BITMAP *picture) {
  std::set<int> colours;
  for (int y = 0; y < picture->h; ++y)
    for (int x = 0; x < picture->w; ++x)
      if (getpixel(picture, x, y) != bitmap_mask_color(picture))
        colours.insert(getpixel(picture, x, y) & 0xFFFFFF);
  return colours;
}

// A bar is columns left and left + 1 over rows 10 to 20. Crossing either side edge returns false,
// which ends the count in count_bars.
bool bar_is(BITMAP *shot, int left, int colour) {
  if (left < 0 || left + 1 >= shot->w) return false;
  for (int y = 10; y <= 20; ++y)
    for (int x = left; x <= left + 1; ++x)
      if ((getpixel(shot, x, y) & 0xFFFFFF) != colour) return false;
  return true;
}

// Whole bars of one colour from the first, stepping three pixels a bar.
int count_bars(BITMAP *shot, int first_left, int step) {
  // Bars are yellow to green or yellow to red, always with blue 64.
  const int colour = getpixel(shot, first_left, 15) & 0xFFFFFF;
  const int r = getr32(colour), g = getg32(colour), b = getb32(colour);
  // The first bar must have blue 64 and full red or full green, or there are no bars. Every
  // further bar must equal this first colour exactly.
  if (b != 64 || (r != 255 && g != 255)) return 0;
  int bars = 0;
  while (bar_is(shot, first_left + step * bars, colour)) ++bars;
  return bars;
}

}  // namespace

double picture_match(BITMAP *shot, BITMAP *picture, int x, int y) {
  const int mask = bitmap_mask_color(picture);
  int opaque = 0, same = 0;
  for (int py = 0; py < picture->h; ++py)
    for (int px = 0; px < picture->w; ++px) {
      const int c = getpixel(picture, px, py);
      if (c == mask) continue;
      ++opaque;
      const int sx = x + px, sy = y + py;
      if (sx >= 0 && sy >= 0 && sx < shot->w && sy < shot->h &&
          (getpixel(shot, sx, sy) & 0xFFFFFF) == (c & 0xFFFFFF))
        ++same;
    }
  // Pixels off the shot count as mismatches. With 100 opaque pixels and 80 matching, the share is
  // 0.8. A picture with no opaque pixels gives 0.
  return opaque ? static_cast<double>(same) / opaque : 0;
}

std::optional<Found> find_picture_on(BITMAP *shot, BITMAP *picture, double min_share) {
  // Anchor on the picture's first two opaque pixels: a place where neither
  // matches cannot hold the picture well enough.
  const int mask = bitmap_mask_color(picture);
  int anchors[2][2], found = 0;
  for (int py = 0; py < picture->h && found < 2; ++py)
    for (int px = 0; px < picture->w && found < 2; ++px)
      if (getpixel(picture, px, py) != mask) {
        anchors[found][0] = px;
        anchors[found][1] = py;
        ++found;
      }
  // A picture with fewer than two opaque pixels has no anchors and is never found.
  if (found < 2) return std::nullopt;

  std::optional<Found> best;
  // Top-left positions run from minus half the picture to the shot's size less half, so up to half
  // the picture may hang off an edge: a 32-wide picture on a 640-wide shot tries x from -16 to
  // 623.
  for (int y = -picture->h / 2; y < shot->h - picture->h / 2; ++y)
    for (int x = -picture->w / 2; x < shot->w - picture->w / 2; ++x) {
      bool anchored = false;
      for (const auto &anchor : anchors) {
        const int sx = x + anchor[0], sy = y + anchor[1];
        if (sx >= 0 && sy >= 0 && sx < shot->w && sy < shot->h &&
            (getpixel(shot, sx, sy) & 0xFFFFFF) ==
                (getpixel(picture, anchor[0], anchor[1]) & 0xFFFFFF))
          anchored = true;
      }
      if (!anchored) continue;
      const double share = picture_match(shot, picture, x, y);
      // The strict > keeps the first place in scan order, top to bottom then left to right, when
      // shares tie.
      if (share >= min_share && (!best || share > best->share))
        best = Found{x + picture->w / 2, y + picture->h / 2, share};
    }
  return best;
}

std::optional<int> read_score(BITMAP *shot) {
  // The white centre mark is columns 319 to 321 over rows 8 to 22. Without it the shot is not
  // taken as a score bar.
  for (int y = 8; y <= 22; ++y)
    for (int x = 319; x <= 321; ++x)
      if ((getpixel(shot, x, y) & 0xFFFFFF) != 0xFFFFFF) return std::nullopt;

  const int up = count_bars(shot, 323, 3);
  const int down = count_bars(shot, 316, -3);
  // Bars rightward from 323 give a positive score and bars leftward from 316 a negative one. Bars
  // on both sides cannot be read.
  if (up > 0 && down > 0) return std::nullopt;
  const int score = up > 0 ? up : -down;
  if (score == 0) return 0;
  const double step = 2.55f;
  const int expected = score > 0 ? makecol32(static_cast<int>(255 - score * step), 255, 64)
                                 : makecol32(255, static_cast<int>(score * step + 255), 64);
  const int first = score > 0 ? 323 : 316;
  if ((getpixel(shot, first, 15) & 0xFFFFFF) != expected) return std::nullopt;
  return score;
}

TrailColours count_trails(BITMAP *shot) {
  TrailColours trails{0, 0};
  // Starts at row 30, below the score bar, and samples every second pixel both ways, so the counts
  // are about a quarter of the pixels.
  for (int y = 30; y < shot->h; y += 2)
    for (int x = 0; x < shot->w; x += 2) {
      const int c = getpixel(shot, x, y);
      const int r = getr32(c), g = getg32(c), b = getb32(c);
      if (r > 0 && g == 0 && b == 0) ++trails.red;
      if (b > 0 && r == 0 && g == 0) ++trails.blue;
    }
  return trails;
}

Polarity read_polarity(BITMAP *shot, BITMAP *evil_ball, BITMAP *good_ball) {
  const std::set<int> evil = opaque_colours(evil_ball), good = opaque_colours(good_ball);
  int evil_pixels = 0, good_pixels = 0;
  for (int y = 30; y < shot->h; ++y)
    for (int x = 0; x < shot->w; ++x) {
      const int c = getpixel(shot, x, y) & 0xFFFFFF;
      // Colours both sprites share are ignored. With 60 evil and 10 good pixels the result is
      // evil, but 60 against 20 decides nothing and falls through to the trails.
      if (evil.count(c) && !good.count(c)) ++evil_pixels;
      if (good.count(c) && !evil.count(c)) ++good_pixels;
    }
  if (evil_pixels > 50 && evil_pixels > 4 * good_pixels) return Polarity::evil;
  if (good_pixels > 50 && good_pixels > 4 * evil_pixels) return Polarity::good;

  const TrailColours trails = count_trails(shot);
  // The trails need more than 20 sampled pixels and four times the other colour. Otherwise the
  // result is unknown.
  if (trails.red > 20 && trails.red > 4 * trails.blue) return Polarity::evil;
  if (trails.blue > 20 && trails.blue > 4 * trails.red) return Polarity::good;
  return Polarity::unknown;
}

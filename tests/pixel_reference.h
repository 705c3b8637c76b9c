// The pixel passes written the plain way, one double multiply per pixel,
// on a copy of a bitmap's words: what every form of the passes must equal.
#pragma once

#include <allegro.h>

#include <cstdint>
#include <vector>

using Words = std::vector<std::uint32_t>;

inline std::uint32_t reference_blue(std::uint32_t px) {
  return static_cast<std::uint32_t>(static_cast<double>(px & 0xFC) * 0.9);
}

inline std::uint32_t reference_red(std::uint32_t px) {
  return static_cast<std::uint32_t>(static_cast<double>((px & 0xFF0000) >> 16) * 0.9) << 16;
}

// In place, rows top to bottom: row y averages with row y - 2, already
// rewritten; rows 0 ... 2 with the bottom row, not yet rewritten.
inline void reference_slide(Words &px, int w, int h, std::uint32_t mask) {
  for (int y = 0; y < h; ++y) {
    const int src = y > 2 ? y - 2 : h - 1;
    for (int x = 0; x < w; ++x) {
      const std::uint64_t sum = std::uint64_t{px[src * w + x]} + px[y * w + x];
      px[y * w + x] = static_cast<std::uint32_t>(static_cast<double>(sum) * 0.5) & mask;
    }
  }
}

// A 32-bit memory bitmap's words, row after row.
inline Words read_words(BITMAP *bmp) {
  Words words;
  for (int y = 0; y < bmp->h; ++y) {
    const auto *row = reinterpret_cast<const std::uint32_t *>(bmp->line[y]);
    words.insert(words.end(), row, row + bmp->w);
  }
  return words;
}

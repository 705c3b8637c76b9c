/*
 * Shows the brain picture one faded showing at a time. calm_brain_flash starts the count in
 * frames_in only when it is idle. draw_calm_brain, called once a frame, blends bg into buffer at
 * the field's centre through the fade-in and hold frames, then counts the rest frames before going
 * idle. blend_sprite mixes each colour channel of each pixel.
 */
#include "calm_flashes/calm_brain.h"

#include "pictures/canvas.h"

#include <algorithm>
#include <cstdint>

namespace {

// 84 frames; with the 150 rest frames, idle again after 234.
constexpr int showing_frames = calm_fade_in_frames + calm_hold_frames;
constexpr int idle = -1;

// Frames since the showing began; idle when none is under way or resting.
int frames_in = idle;

// Weight of the brain (0 ... 256) in frame f of a showing.
int weight_at(int f) {
  // Frame 0 gives 256 * 1 / 25 = 10 and frame 23 gives 245, so the fade never starts at 0.
  if (f < calm_fade_in_frames) return 256 * (f + 1) / (calm_fade_in_frames + 1);
  return 256;
}

std::uint32_t blend_channel(std::uint32_t from, std::uint32_t to, int weight) {
  // The weights add up to 256, so the shift gives the mix: from 0 to 200 at weight 128 gives 100.
  return (from * static_cast<std::uint32_t>(256 - weight) +
          to * static_cast<std::uint32_t>(weight)) >>
         8;
}

}  // namespace

void calm_brain_flash() {
  // A flash during a showing or its rest is ignored.
  if (frames_in == idle) frames_in = 0;
}

void draw_calm_brain() {
  if (frames_in == idle) return;
  if (frames_in < showing_frames)
    blend_sprite(buffer, bg, centred_left(field_width * 0.5, bg->w),
                 centred_top(field_height * 0.5, bg->h), weight_at(frames_in));
  // Counts rest frames too, though nothing is drawn in them.
  if (++frames_in >= showing_frames + calm_rest_frames) frames_in = idle;
}

void reset_calm_brain() { frames_in = idle; }

void blend_sprite(BITMAP *dst, BITMAP *picture, int left, int top, int weight) {
  const std::uint32_t mask = static_cast<std::uint32_t>(bitmap_mask_color(picture));
  // Clips to dst: with left at -10 the rows start at the picture's column 10.
  const int x0 = std::max(0, -left), x1 = std::min(picture->w, dst->w - left);
  const int y0 = std::max(0, -top), y1 = std::min(picture->h, dst->h - top);
  for (int y = y0; y < y1; ++y) {
    const auto *from = reinterpret_cast<const std::uint32_t *>(picture->line[y]);
    auto *to = reinterpret_cast<std::uint32_t *>(dst->line[y + top]) + left;
    for (int x = x0; x < x1; ++x) {
      const std::uint32_t px = from[x];
      if (px == mask) continue;
      const std::uint32_t was = to[x];
      std::uint32_t out = 0;
      // Shifts 0, 8 and 16 blend the low three bytes; the top byte of out stays 0.
      for (int shift = 0; shift <= 16; shift += 8)
        out |= blend_channel((was >> shift) & 0xFF, (px >> shift) & 0xFF, weight) << shift;
      to[x] = out;
    }
  }
}

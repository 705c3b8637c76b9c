#include "title/title_keys.h"

#include "controls/controls.h"
#include "settings/key_names.h"
#include "settings/settings.h"

#include <algorithm>
#include <cmath>

namespace {

struct Colour {
  int r, g, b;
};

// Where a key line stands on the shipped title, in its pixels, and how it
// is drawn there: the text's top-left (left < 0: centred), its scale of the
// 8 x 8 font, its colours from top to bottom, and the band covered before
// it is drawn anew (the old text with its rim and shadow, nothing else).
struct LineLayout {
  int left, top, scale;
  Colour top_colour, bottom_colour;
  int cover_left, cover_top, cover_right, cover_bottom;  // right, bottom exclusive
};

constexpr int centred = -1;
// The players' keys follow "Player n:" (9 letters and a space at scale 2).
constexpr int keys_left = 92 + 10 * 8 * 2;

constexpr LineLayout layouts[title_line_count] = {
    {keys_left, 140, 2, {255, 200, 120}, {255, 120, 30}, keys_left - 2, 138, shipped_title_w, 159},
    {keys_left, 190, 2, {190, 255, 190}, {60, 215, 100}, keys_left - 2, 188, shipped_title_w, 209},
    {centred, 232, 3, {255, 250, 190}, {255, 170, 30}, 0, 229, shipped_title_w, 261},
    {centred, 274, 2, {255, 255, 255}, {190, 205, 230}, 0, 271, shipped_title_w, 293},
};

// The dark rim around each letter and the shadow below and right of it.
constexpr Colour rim_colour{28, 10, 30}, shadow_colour{6, 4, 26};
// The rim's width and the shadow's offset, as a share of the scale (at
// least a pixel).
constexpr double outline_share = 0.75;

std::string key_pair(Control up_left, Control down_right, const int *keys) {
  return key_display_name(keys[up_left]) + " / " + key_display_name(keys[down_right]);
}

std::string key_text(TitleLine line, const int *keys) {
  switch (line) {
    case TitleLine::player1:
      return key_pair(control_p1_up_left, control_p1_down_right, keys);
    case TitleLine::player2:
      return key_pair(control_p2_up_left, control_p2_down_right, keys);
    case TitleLine::start:
      return key_display_name(keys[control_start]) + " to start";
    case TitleLine::quit:
      return key_display_name(keys[control_quit]) + " to quit";
  }
  return {};
}

int colour_on(BITMAP *picture, Colour c) {
  return makecol_depth(bitmap_color_depth(picture), c.r, c.g, c.b);
}

// The text in the game's font at scale, with rim and shadow, its top-left
// at (left, top) of picture.
void draw_key_text(BITMAP *picture, const std::string &text, int left, int top, int scale,
                   Colour top_colour, Colour bottom_colour) {
  const int w = text_length(font, text.c_str()), h = text_height(font);
  BITMAP *glyphs = create_bitmap_ex(8, w, h);
  if (glyphs == nullptr) return;
  clear_bitmap(glyphs);
  textout_ex(glyphs, font, text.c_str(), 0, 0, 1, -1);
  const int outline = std::max(1, static_cast<int>(scale * outline_share));
  auto each_block = [&](auto &&draw) {
    for (int gy = 0; gy < h; ++gy)
      for (int gx = 0; gx < w; ++gx)
        if (getpixel(glyphs, gx, gy) != 0) draw(left + gx * scale, top + gy * scale);
  };
  const int shadow = colour_on(picture, shadow_colour), rim = colour_on(picture, rim_colour);
  each_block([&](int x, int y) {
    rectfill(picture, x, y, x + scale - 1 + 2 * outline, y + scale - 1 + 2 * outline, shadow);
  });
  each_block([&](int x, int y) {
    rectfill(picture, x - outline, y - outline, x + scale - 1 + outline, y + scale - 1 + outline,
             rim);
  });
  const double height = h * scale;
  each_block([&](int x, int y) {
    for (int row = 0; row < scale; ++row) {
      const double t = std::clamp((y + row - top) / height, 0.0, 1.0);
      const Colour c{
          static_cast<int>(std::lround(top_colour.r + (bottom_colour.r - top_colour.r) * t)),
          static_cast<int>(std::lround(top_colour.g + (bottom_colour.g - top_colour.g) * t)),
          static_cast<int>(std::lround(top_colour.b + (bottom_colour.b - top_colour.b) * t))};
      hline(picture, x, y + row, x + scale - 1, colour_on(picture, c));
    }
  });
  destroy_bitmap(glyphs);
}

}  // namespace

std::string title_key_text(TitleLine line) { return key_text(line, settings.keys); }

std::string design_title_key_text(TitleLine line) { return key_text(line, Settings{}.keys); }

void name_keys_on_title(BITMAP *picture) {
  if (picture == nullptr || picture->w != shipped_title_w || picture->h != shipped_title_h) return;
  for (int i = 0; i < title_line_count; ++i) {
    const TitleLine line = static_cast<TitleLine>(i);
    const std::string text = title_key_text(line);
    if (text == design_title_key_text(line)) continue;
    const LineLayout &at = layouts[i];
    rectfill(picture, at.cover_left, at.cover_top, at.cover_right - 1, at.cover_bottom - 1,
             bitmap_mask_color(picture));
    // The largest scale up to the line's own at which the text fits.
    const int room = at.left == centred ? shipped_title_w : shipped_title_w - at.left;
    int scale = at.scale;
    while (scale > 1 && text_length(font, text.c_str()) * scale > room) --scale;
    const int width = text_length(font, text.c_str()) * scale;
    const int left = at.left == centred ? (shipped_title_w - width) / 2 : at.left;
    draw_key_text(picture, text, left, at.top, scale, at.top_colour, at.bottom_colour);
  }
}

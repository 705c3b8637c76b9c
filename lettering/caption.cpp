#include "lettering/caption.h"

namespace {

// The band around the font, in pixels, as the pause line's.
constexpr int band_margin = 6;

}  // namespace

void draw_caption(BITMAP *bmp, const std::string &line, int centre_y) {
  const int centre_x = bmp->w / 2;
  const int half_width = text_length(font, line.c_str()) / 2 + band_margin;
  const int half_height = text_height(font) / 2 + band_margin;
  rectfill(bmp, centre_x - half_width, centre_y - half_height, centre_x + half_width,
           centre_y + half_height, makecol(0, 0, 0));
  textout_centre_ex(bmp, font, line.c_str(), centre_x, centre_y - text_height(font) / 2,
                    makecol(255, 255, 255), -1);
}

/*
 * Holds one notice and its remaining frames in file statics: say_notice sets both, draw_notice
 * counts a frame down and paints a black band with the text centred, and clear_notice resets both.
 */
#include "notice/notice.h"

namespace {

std::string shown;
int frames_left = 0;

// Where the line goes: clear of the score bar (rows 8 ... 22).
constexpr int notice_top = 30;
constexpr int band_margin = 4;

}  // namespace

void say_notice(const std::string &text) {
  shown = text;
  frames_left = notice_frames;
}

const std::string &current_notice() { return shown; }

bool draw_notice(BITMAP *picture) {
  if (frames_left <= 0) return false;
  // The frame that brings the count to zero draws nothing, so a notice is drawn notice_frames - 1
  // times (149 of 150).
  if (--frames_left == 0) {
    shown.clear();
    return false;
  }
  // The band reaches band_margin pixels past the text on each side.
  const int half_width = text_length(font, shown.c_str()) / 2 + band_margin;
  const int centre_x = picture->w / 2;
  rectfill(picture, centre_x - half_width, notice_top - band_margin, centre_x + half_width,
           notice_top + text_height(font) + band_margin - 1, makecol(0, 0, 0));
  textout_centre_ex(picture, font, shown.c_str(), centre_x, notice_top, makecol(255, 255, 255), -1);
  return true;
}

void clear_notice() {
  shown.clear();
  frames_left = 0;
}

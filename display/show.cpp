#include "display/show.h"

#include "display/scaling.h"
#include "display/screen_mode.h"
#include "display/toggle_keys.h"
#include "display/x_window.h"
#include "notice/notice.h"
#include "pictures/canvas.h"

namespace {

// The scaled picture, where the screen's pixels cannot be written directly
// (an X server whose pixel format differs): Allegro converts it on the blit.
BITMAP *scaled = nullptr;

// The picture into dst as at places it, top-left at (left, top).
void place_picture(BITMAP *picture, BITMAP *dst, const Placement &at, int left, int top) {
  if (at.filled)
    fill_picture(picture, dst, left, top, at.width, at.height);
  else
    scale_picture(picture, dst, at.scale, left, top);
}

// The picture's size on the screen as at places it.
int shown_width(BITMAP *picture, const Placement &at) {
  return at.filled ? at.width : picture->w * at.scale;
}
int shown_height(BITMAP *picture, const Placement &at) {
  return at.filled ? at.height : picture->h * at.scale;
}

void show_through_copy(BITMAP *picture, const Placement &at) {
  const int w = shown_width(picture, at), h = shown_height(picture, at);
  // At one factor Allegro's blit converts the picture itself: no copy
  // between.
  if (!at.filled && at.scale == 1) {
    blit(picture, screen, 0, 0, at.left, at.top, w, h);
    return;
  }
  if (!scaled || scaled->w != w || scaled->h != h) {
    if (scaled) destroy_bitmap(scaled);
    scaled = create_bitmap_ex(32, w, h);
    if (!scaled) return;
  }
  place_picture(picture, scaled, at, 0, 0);
  blit(scaled, screen, 0, 0, at.left, at.top, w, h);
}

}  // namespace

void show_picture(BITMAP *picture) {
  let_go_of_keys_released_elsewhere();
  if (toggle_key_pressed() && display_open()) toggle_fullscreen();
  // A notice goes on a copy: the game's picture never holds it.
  static BITMAP *noted = nullptr;
  if (!current_notice().empty()) {
    if (!noted || noted->w != picture->w || noted->h != picture->h) {
      if (noted) destroy_bitmap(noted);
      noted = create_bitmap_ex(bitmap_color_depth(picture), picture->w, picture->h);
    }
    if (noted) {
      blit(picture, noted, 0, 0, 0, 0, picture->w, picture->h);
      if (draw_notice(noted)) picture = noted;
    }
  }
  follow_window_size();
  const Placement at = placement;
  // is_screen_bitmap(screen) holds for any screen: a memory stand-in
  // (tests, benchmarks, the replay check) is told by its kind.
  if (is_memory_bitmap(screen)) {
    place_picture(picture, screen, at, at.left, at.top);
  } else if (screen_is_window_image()) {
    place_picture(picture, screen, at, at.left, at.top);
    send_screen_area(at.left, at.top, shown_width(picture, at), shown_height(picture, at));
  } else {
    show_through_copy(picture, at);
  }
}

BufferOverlay buffer_overlay = nullptr;

void show_buffer() {
  if (!buffer_overlay) return show_picture(buffer);
  // The copy the overlay is drawn on; made at the first overlay.
  static BITMAP *copy = nullptr;
  if (!copy || copy->w != buffer->w || copy->h != buffer->h) {
    if (copy) destroy_bitmap(copy);
    copy = create_bitmap(buffer->w, buffer->h);
    if (!copy) return show_picture(buffer);
  }
  blit(buffer, copy, 0, 0, 0, 0, buffer->w, buffer->h);
  buffer_overlay(copy);
  show_picture(copy);
}

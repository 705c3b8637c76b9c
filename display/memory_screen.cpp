#include "display/memory_screen.h"

#include "pictures/canvas.h"

#include <allegro.h>

#include <cerrno>
#include <cstdlib>

namespace {

// Only its size is read, through SCREEN_W and SCREEN_H.
GFX_DRIVER memory_screen_driver;

}  // namespace

void start_memory_screen() {
  install_allegro(SYSTEM_NONE, &errno, std::atexit);
  set_color_depth(32);
  set_color_conversion(COLORCONV_TOTAL);
  // Without a display Allegro puts red in the low byte; the game's pixel
  // passes are written for a screen's order, red in bits 16-23.
  _rgb_r_shift_32 = 16;
  _rgb_g_shift_32 = 8;
  _rgb_b_shift_32 = 0;
  memory_screen_driver.w = field_width;
  memory_screen_driver.h = field_height;
  gfx_driver = &memory_screen_driver;
  screen = create_bitmap(field_width, field_height);
}

void stop_memory_screen() {
  destroy_bitmap(screen);
  screen = nullptr;
  gfx_driver = nullptr;
}

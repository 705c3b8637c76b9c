#include "headless.h"

#include <allegro.h>

#include <cerrno>
#include <cstdlib>

namespace {
GFX_DRIVER stub_driver;
}

void start_headless_allegro() {
  static bool started = false;
  if (started) return;
  started = true;
  install_allegro(SYSTEM_NONE, &errno, atexit);
  set_color_depth(32);
  set_color_conversion(COLORCONV_TOTAL);
  // Without a display Allegro puts red in the low byte; a real 32-bit
  // screen, which the pixel effects are written for, has it in bits 16-23.
  _rgb_r_shift_32 = 16;
  _rgb_g_shift_32 = 8;
  _rgb_b_shift_32 = 0;
  stub_driver.w = 640;
  stub_driver.h = 480;
  gfx_driver = &stub_driver;
  screen = create_bitmap(640, 480);
}

/*
 * Starts the memory screen only once per process, guarded by a static flag.
 */
#include "headless.h"

#include "display/memory_screen.h"

void start_headless_allegro() {
  static bool started = false;
  if (started) return;
  started = true;
  start_memory_screen();
}

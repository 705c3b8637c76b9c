// Allegro without a display, for tests and benchmarks: memory bitmaps,
// drawing, makecol and samples work, and SCREEN_W x SCREEN_H reads
// 640 x 480 with a memory bitmap standing in for the screen.
#pragma once

// Brings it up once per process; later calls do nothing.
void start_headless_allegro();

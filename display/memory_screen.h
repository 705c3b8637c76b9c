// Allegro without a display: memory bitmaps, drawing, makecol and samples
// work, and a memory bitmap of the field's size stands in for the screen,
// so the game's frames are drawn exactly as on a display and shown nowhere.
#pragma once

// Starts Allegro with no system driver and the memory screen, pixels in a
// real 32-bit screen's order. Called by the replay check, and by tests and
// benchmarks once per process.
void start_memory_screen();

// Destroys the memory screen and forgets the stand-in driver. Called by the
// replay check when it is done.
void stop_memory_screen();

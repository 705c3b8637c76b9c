// The game's screen on today's desktops: full screen as a window covering
// one monitor at its own resolution (never a mode switch, never a grab), or
// an ordinary window; the picture scaled by a whole factor, centred.
#pragma once

#include "display/scaling.h"

// Where show_picture puts the picture on the screen: set by every mode set;
// scale 1 at the top-left corner until the first (as on a 640 x 480 screen).
extern Placement placement;

// What the command line asks of the display for this run, over settings
// (which it leaves as they are): set by main before initialize.
struct DisplayOverride {
  bool window = false;      // --window
  bool fullscreen = false;  // --fullscreen
  int scale = 0;            // --scale N; 0: as settings say
};
extern DisplayOverride display_override;

// Opens the screen in the mode settings.fullscreen and settings.scale (0:
// the largest factor that fits) ask for, unless display_override says
// otherwise. Called by initialize once, after the colour depth is set.
// Returns false, with Allegro's reason in allegro_error, when no window can
// be made.
bool open_display();

// True once open_display has made the window.
bool display_open();

// Goes from full screen to a window or back, and records the new mode in
// settings.fullscreen. buffer and the game go on untouched. Called by
// show_picture on Alt+Enter or F11; a failure leaves the mode as it was, and
// asks the game to stop when not even that can be set again.
void toggle_fullscreen();

// Shows the picture at scale (a whole factor, 0 for the largest that fits,
// or fill_scale) from now on, in the mode shown now: a window takes the
// whole factor's size, or filled keeps its own. Called by the options
// screen.
void change_scale(int scale);

// Follows a window the player resized or maximised: once its new size has
// stayed for a few looks, the window mode is set anew at that size, the
// picture at the largest factor that fits, centred on black. Does nothing
// full screen. Called by show_picture between frames; looks at the size
// every few frames.
void follow_window_size();

// Something to redo after every mode set, such as a callback Allegro
// forgets with the old screen: called at the end of each mode set, in the
// order added. Added by initialize (and whoever installs such callbacks)
// before open_display.
using ModeSetHook = void (*)();
void add_mode_set_hook(ModeSetHook hook);

// The game's window on the X server, through Allegro's own X connection and
// window: which monitor it goes on, and what a desktop reads from it (class,
// icon, full-screen state). Every call takes Allegro's X lock itself.
#pragma once

#include <allegro.h>

// A monitor's place and size on the X screen, in pixels.
struct Monitor {
  int x = 0, y = 0, width = 0, height = 0;
};

// The monitor the mouse pointer is on (Xinerama), else the whole X screen.
// Called by the display before every mode set, after allegro_init.
Monitor current_monitor();

// Readies the window for the next mode set: title, WM_CLASS, icon,
// _NET_WM_PID with WM_CLIENT_MACHINE, and its place on monitor. Before the window is first mapped,
// it sets the full-screen state the window manager is to give it as it maps it; once mapped, a
// window to come asks the window manager to take the window out of full screen (EWMH's
// _NET_WM_STATE client message) and waits for it. Called by the display before each set_gfx_mode.
void dress_window(bool fullscreen, const Monitor &monitor);

// Moves the mapped window onto monitor and asks a running window manager
// (EWMH's _NET_WM_STATE client message) to put it into its full-screen
// state there; without one the window already covers the monitor. Called by the display after each
// full-screen mode set.
void ask_fullscreen_state(const Monitor &monitor);

// The window's size now, in pixels, as the window manager or the player
// left it; 0 x 0 without a window. Called by the display every few frames.
struct WindowSize {
  int w = 0, h = 0;
};
WindowSize window_size();

// Whether the window manager has the window maximised both ways
// (_NET_WM_STATE). Called by the display before it goes full screen.
bool window_maximized();

// Asks the window manager to maximise the mapped window both ways (EWMH's
// _NET_WM_STATE client message), again every so often until it is or a
// second has passed. Called by the display when it comes back from full
// screen to a window that was maximised.
void ask_maximized_state();

// Whether the keyboard holds the key (Allegro's KEY_... code) now, as the X
// server knows it, whichever window has the focus; false without a display.
// Called by the key latch on Allegro's input thread as the focus comes back.
bool keyboard_holds(int code);

// Lets go, as Allegro does when the focus goes, of each key Allegro holds that
// the keyboard does not: its release went to another window without the focus
// leaving this one, as where the focus follows the pointer and the pointer was
// elsewhere, or the window changed under it as the screen switched. A stuck key
// would hold its control and swallow its next press. Asks the X server only
// while a key is held. Called by show_picture every frame.
void let_go_of_keys_released_elsewhere();

// Lets the window be resized and maximised, no smaller than min_w x min_h
// (Allegro's mode set fixes its size). Called by the display after each
// window-mode set.
void let_window_resize(int min_w, int min_h);

// Sets the window's icon (_NET_WM_ICON) from a 32-bit picture; its mask
// colour becomes transparent. Kept and set again on every later mode set.
// Called by initialize once the pictures are loaded.
void set_window_icon(BITMAP *picture);

// True when Allegro's screen pixels are the window's own image, so that a
// frame can be written into screen->line directly and sent with
// send_screen_area. Called by the display after each mode set.
bool screen_is_window_image();

// Sends an area of the screen to the window. Called by show_picture after
// it wrote the area through screen->line.
void send_screen_area(int x, int y, int w, int h);

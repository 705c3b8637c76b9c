#include "display/screen_mode.h"

#include "display/size_watch.h"
#include "display/x_window.h"
#include "pictures/canvas.h"
#include "settings/settings.h"
#include "stop_requests/stop_requests.h"

#include <allegro.h>

#include <cstdio>
#include <vector>

Placement placement;
DisplayOverride display_override;

namespace {

bool opened = false;
bool shown_fullscreen = false;
int wanted_scale = 0;
bool warned_about_scale = false;
std::vector<ModeSetHook> hooks;

// The window as it was when full screen came: its size (0 x 0: never a
// window yet) and whether it was maximised, for the way back.
WindowSize window_before;
bool window_was_maximized = false;

// Looks at the window's size, to follow a size the player gave it.
SizeWatch size_watch;

// Sets one mode; on failure the old screen is gone and allegro_error says
// why. A window of a size given (w x h, by the player resizing it) shows
// the picture at the largest factor that fits.
bool set_mode(bool fullscreen, int given_w = 0, int given_h = 0) {
  const Monitor monitor = current_monitor();
  const int largest =
      largest_fitting_scale(field_width, field_height, monitor.width, monitor.height);
  if (wanted_scale > largest && !warned_about_scale) {
    warned_about_scale = true;
    std::fprintf(stderr, "polarity: a scale of %d does not fit on this %d x %d screen; using %d\n",
                 wanted_scale, monitor.width, monitor.height, largest);
  }
  int scale = fitted_scale(wanted_scale, largest);
  if (!fullscreen && wanted_scale == 0)
    scale = window_scale(field_width, field_height, monitor.width, monitor.height);
  int width = fullscreen ? monitor.width : field_width * scale;
  int height = fullscreen ? monitor.height : field_height * scale;
  if (!fullscreen && given_w > 0 && given_h > 0) {
    width = given_w;
    height = given_h;
    scale = largest_fitting_scale(field_width, field_height, width, height);
  }

  dress_window(fullscreen, monitor);
  if (set_gfx_mode(GFX_XWINDOWS, width, height, 0, 0) != 0) return false;
  clear_bitmap(screen);
  if (fullscreen)
    ask_fullscreen_state(monitor);
  else
    let_window_resize(field_width, field_height);
  // Filled where the screen's size is not the picture's own choice: full
  // screen, or a window the player sized.
  const bool filled = wanted_scale == fill_scale && (fullscreen || given_w > 0);
  placement = filled ? fill_placement(field_width, field_height, SCREEN_W, SCREEN_H)
                     : centre_picture(field_width, field_height, scale, SCREEN_W, SCREEN_H);
  shown_fullscreen = fullscreen;
  for (ModeSetHook hook : hooks) hook();
  return true;
}

}  // namespace

bool open_display() {
  const DisplayOverride &asked = display_override;
  wanted_scale = asked.scale > 0 ? asked.scale : settings.scale;
  const bool fullscreen = asked.window ? false : asked.fullscreen || settings.fullscreen;
  opened = set_mode(fullscreen);
  return opened;
}

bool display_open() { return opened; }

void toggle_fullscreen() {
  const bool was = shown_fullscreen;
  if (!was) {
    window_before = {SCREEN_W, SCREEN_H};
    window_was_maximized = window_maximized();
  }
  // Back to the window as it was: its size, maximised again when it was.
  const bool done = was && window_before.w > 0 ? set_mode(false, window_before.w, window_before.h)
                                               : set_mode(!was);
  if (done) {
    if (was && window_was_maximized) ask_maximized_state();
    settings.fullscreen = !was;
    return;
  }
  std::fprintf(stderr, "polarity: cannot switch the screen: %s\n", allegro_error);
  if (!set_mode(was)) {
    opened = false;
    stop_request = true;
  }
}

void change_scale(int scale) {
  wanted_scale = scale;
  warned_about_scale = false;
  if (!opened) return;
  // A window takes the factor's size; filled, it keeps its own.
  const bool done = shown_fullscreen      ? set_mode(true)
                    : scale == fill_scale ? set_mode(false, SCREEN_W, SCREEN_H)
                                          : set_mode(false);
  if (done) return;
  std::fprintf(stderr, "polarity: cannot change the scale: %s\n", allegro_error);
  if (!set_mode(shown_fullscreen)) {
    opened = false;
    stop_request = true;
  }
}

void add_mode_set_hook(ModeSetHook hook) { hooks.push_back(hook); }

void follow_window_size() {
  if (!opened || shown_fullscreen || !size_watch.look_due()) return;
  const WindowSize size = window_size();
  if (!size_watch.settled(size.w, size.h, SCREEN_W, SCREEN_H, field_width, field_height)) return;
  // A window manager forgets a maximised window is maximised when the
  // window sets its own size: told again, so that full screen and back
  // return to it maximised.
  const bool maximized = window_maximized();
  if (set_mode(false, size.w, size.h)) {
    if (maximized) ask_maximized_state();
    return;
  }
  std::fprintf(stderr, "polarity: cannot resize the window: %s\n", allegro_error);
  if (!set_mode(false)) {
    opened = false;
    stop_request = true;
  }
}

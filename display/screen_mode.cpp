#include "display/screen_mode.h"

#include "display/x_window.h"
#include "game/state.h"
#include "game/stop_requests.h"
#include "settings/settings.h"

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

// Sets one mode; on failure the old screen is gone and allegro_error says
// why.
bool set_mode(bool fullscreen) {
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
  const int width = fullscreen ? monitor.width : field_width * scale;
  const int height = fullscreen ? monitor.height : field_height * scale;

  dress_window(fullscreen, monitor);
  if (set_gfx_mode(GFX_XWINDOWS, width, height, 0, 0) != 0) return false;
  clear_bitmap(screen);
  if (fullscreen) ask_fullscreen_state(monitor);
  placement = centre_picture(field_width, field_height, scale, SCREEN_W, SCREEN_H);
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
  if (set_mode(!was)) {
    settings.fullscreen = !was;
    return;
  }
  std::fprintf(stderr, "polarity: cannot switch the screen: %s\n", allegro_error);
  if (!set_mode(was)) {
    opened = false;
    stop_request = true;
  }
}

void add_mode_set_hook(ModeSetHook hook) { hooks.push_back(hook); }

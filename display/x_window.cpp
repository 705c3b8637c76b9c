#include "display/x_window.h"

// clang-format off: xalleg.h needs allegro.h first.
#include <allegro.h>
#include <xalleg.h>
// clang-format on

#include <X11/Xatom.h>
#include <X11/extensions/Xinerama.h>

#include <unistd.h>

#include <array>
#include <climits>
#include <vector>

namespace {

constexpr char window_title[] = "Polarity";
// WM_CLASS, both parts: what desktop entries (StartupWMClass) and window
// rules match.
constexpr char window_class[] = "polarity";

// The icon as _NET_WM_ICON wants it: width, height, then ARGB pixels, each
// in a long (Xlib's format-32 properties).
std::vector<long> icon_property;

// EWMH's _NET_WM_STATE client message: what to do with the state.
constexpr long state_remove = 0;
constexpr long state_add = 1;
constexpr long state_source_application = 1;

// How long a toggle out of full screen waits for the window manager to take
// the window out of its full-screen state, and how often it looks.
constexpr int state_wait_ms = 1000;
constexpr int state_poll_ms = 5;

Atom atom(const char *name) { return XInternAtom(_xwin.display, name, False); }

void put_icon() {
  if (icon_property.empty()) return;
  XChangeProperty(_xwin.display, _xwin.wm_window, atom("_NET_WM_ICON"), XA_CARDINAL, 32,
                  PropModeReplace, reinterpret_cast<unsigned char *>(icon_property.data()),
                  static_cast<int>(icon_property.size()));
}

// Asks the window manager to add or remove the full-screen state of the
// mapped window: EWMH's client message to the root window. The caller
// holds the X lock.
void send_fullscreen_state(long action) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = _xwin.wm_window;
  event.xclient.message_type = atom("_NET_WM_STATE");
  event.xclient.format = 32;
  event.xclient.data.l[0] = action;
  event.xclient.data.l[1] = static_cast<long>(atom("_NET_WM_STATE_FULLSCREEN"));
  event.xclient.data.l[2] = 0;
  event.xclient.data.l[3] = state_source_application;
  XSendEvent(_xwin.display, DefaultRootWindow(_xwin.display), False,
             SubstructureRedirectMask | SubstructureNotifyMask, &event);
  XFlush(_xwin.display);
}

// Whether the window's _NET_WM_STATE holds the full-screen state. The
// caller holds the X lock.
bool fullscreen_state_set() {
  Atom type;
  int format;
  unsigned long count = 0, left;
  unsigned char *data = nullptr;
  bool found = false;
  if (XGetWindowProperty(_xwin.display, _xwin.wm_window, atom("_NET_WM_STATE"), 0, 64, False,
                         XA_ATOM, &type, &format, &count, &left, &data) == Success &&
      data != nullptr && format == 32) {
    const Atom full = atom("_NET_WM_STATE_FULLSCREEN");
    const Atom *states = reinterpret_cast<const Atom *>(data);
    for (unsigned long i = 0; i < count; ++i) found |= states[i] == full;
  }
  if (data) XFree(data);
  return found;
}

// Whether the window is mapped (shown, or iconified): its state is then the
// window manager's, changed only through client messages. The caller holds
// the X lock.
bool window_mapped() {
  XWindowAttributes attributes;
  return XGetWindowAttributes(_xwin.display, _xwin.wm_window, &attributes) != 0 &&
         attributes.map_state != IsUnmapped;
}

// Whether an EWMH window manager runs: _NET_SUPPORTING_WM_CHECK on the root
// names its window. The caller holds the X lock.
bool window_manager_runs() {
  Atom type;
  int format;
  unsigned long count = 0, left;
  unsigned char *data = nullptr;
  const bool runs = XGetWindowProperty(_xwin.display, DefaultRootWindow(_xwin.display),
                                       atom("_NET_SUPPORTING_WM_CHECK"), 0, 1, False, XA_WINDOW,
                                       &type, &format, &count, &left, &data) == Success &&
                    data != nullptr && count == 1;
  if (data) XFree(data);
  return runs;
}

// Takes the mapped window out of full screen: the window manager is asked
// (and waited for, so that the mode set's new size is not undone by its
// restoring the old one); without one, nobody else keeps the state. The
// caller holds the X lock.
void leave_fullscreen_state() {
  if (!fullscreen_state_set()) return;
  if (!window_manager_runs()) {
    XDeleteProperty(_xwin.display, _xwin.wm_window, atom("_NET_WM_STATE"));
    return;
  }
  send_fullscreen_state(state_remove);
  for (int waited = 0; waited < state_wait_ms && fullscreen_state_set(); waited += state_poll_ms) {
    XUNLOCK();
    rest(state_poll_ms);
    XLOCK();
  }
}

// The Allegro keys (KEY_... codes) the keyboard holds now, read from the X
// server's key map through Allegro's keycode table. The caller holds the X
// lock.
std::array<bool, KEY_MAX> keys_held() {
  char keys[32];  // a bit for each of the X server's 256 keycodes
  XQueryKeymap(_xwin.display, keys);
  std::array<bool, KEY_MAX> held{};
  for (int keycode = 0; keycode < 256; ++keycode) {
    const int code = _xwin.keycode_to_scancode[keycode];
    if (code > 0 && code < KEY_MAX && (keys[keycode / 8] >> (keycode % 8) & 1)) held[code] = true;
  }
  return held;
}

}  // namespace

Monitor current_monitor() {
  XLOCK();
  Monitor whole{0, 0, DisplayWidth(_xwin.display, _xwin.screen),
                DisplayHeight(_xwin.display, _xwin.screen)};
  Monitor found = whole;
  int count = 0;
  XineramaScreenInfo *screens =
      XineramaIsActive(_xwin.display) ? XineramaQueryScreens(_xwin.display, &count) : nullptr;
  if (screens && count > 0) {
    Window root, child;
    int px = 0, py = 0, wx, wy;
    unsigned int buttons;
    XQueryPointer(_xwin.display, DefaultRootWindow(_xwin.display), &root, &child, &px, &py, &wx,
                  &wy, &buttons);
    found = {screens[0].x_org, screens[0].y_org, screens[0].width, screens[0].height};
    for (int i = 0; i < count; ++i) {
      const XineramaScreenInfo &s = screens[i];
      if (px >= s.x_org && px < s.x_org + s.width && py >= s.y_org && py < s.y_org + s.height)
        found = {s.x_org, s.y_org, s.width, s.height};
    }
  }
  if (screens) XFree(screens);
  XUNLOCK();
  return found;
}

void dress_window(bool fullscreen, const Monitor &monitor) {
  // Allegro keeps these and gives them back to the window after each mode.
  xwin_set_window_name(window_class, window_class);
  set_window_title(window_title);
  XLOCK();
  XClassHint hint;
  hint.res_name = const_cast<char *>(window_class);
  hint.res_class = const_cast<char *>(window_class);
  XSetClassHint(_xwin.display, _xwin.wm_window, &hint);
  put_icon();
  // Which process the window is, for the window manager's "kill" and the
  // like; EWMH wants the machine's name beside it.
  const long pid = static_cast<long>(getpid());
  XChangeProperty(_xwin.display, _xwin.wm_window, atom("_NET_WM_PID"), XA_CARDINAL, 32,
                  PropModeReplace, reinterpret_cast<const unsigned char *>(&pid), 1);
  char host[HOST_NAME_MAX + 1] = {};
  if (gethostname(host, sizeof host - 1) == 0) {
    XTextProperty machine;
    char *name = host;
    if (XStringListToTextProperty(&name, 1, &machine) != 0) {
      XSetWMClientMachine(_xwin.display, _xwin.wm_window, &machine);
      XFree(machine.value);
    }
  }
  if (!window_mapped()) {
    // A window manager reads the state of a window as it maps it: until
    // then the property is the window's own.
    const Atom state = atom("_NET_WM_STATE");
    if (fullscreen) {
      Atom full = atom("_NET_WM_STATE_FULLSCREEN");
      XChangeProperty(_xwin.display, _xwin.wm_window, state, XA_ATOM, 32, PropModeReplace,
                      reinterpret_cast<unsigned char *>(&full), 1);
    } else {
      XDeleteProperty(_xwin.display, _xwin.wm_window, state);
    }
  } else if (!fullscreen) {
    leave_fullscreen_state();
  }
  XMoveWindow(_xwin.display, _xwin.wm_window, monitor.x, monitor.y);
  XUNLOCK();
}

void ask_fullscreen_state(const Monitor &monitor) {
  XLOCK();
  // A window manager places a new window by its own rule (openbox: on the
  // primary monitor) and ignores where it was before mapping; moved now, it
  // goes full screen on the monitor the game chose.
  XMoveWindow(_xwin.display, _xwin.wm_window, monitor.x, monitor.y);
  send_fullscreen_state(state_add);
  XUNLOCK();
}

bool window_maximized() {
  if (!_xwin.display || !is_screen_bitmap(screen)) return false;
  XLOCK();
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char *data = nullptr;
  bool vertical = false, horizontal = false;
  if (XGetWindowProperty(_xwin.display, _xwin.wm_window, atom("_NET_WM_STATE"), 0, 64, False,
                         XA_ATOM, &type, &format, &count, &after, &data) == Success &&
      data != nullptr) {
    const Atom *states = reinterpret_cast<const Atom *>(data);
    for (unsigned long i = 0; i < count; ++i) {
      vertical = vertical || states[i] == atom("_NET_WM_STATE_MAXIMIZED_VERT");
      horizontal = horizontal || states[i] == atom("_NET_WM_STATE_MAXIMIZED_HORZ");
    }
  }
  if (data != nullptr) XFree(data);
  XUNLOCK();
  return vertical && horizontal;
}

void ask_maximized_state() {
  // The window manager may still be mapping the window anew and take no
  // request for it meanwhile: asked again every so often until it shows.
  constexpr int ask_every_ms = 100;
  for (int waited = 0; waited < state_wait_ms && !window_maximized(); waited += state_poll_ms) {
    if (waited % ask_every_ms == 0) {
      XLOCK();
      XEvent event{};
      event.xclient.type = ClientMessage;
      event.xclient.window = _xwin.wm_window;
      event.xclient.message_type = atom("_NET_WM_STATE");
      event.xclient.format = 32;
      event.xclient.data.l[0] = state_add;
      event.xclient.data.l[1] = static_cast<long>(atom("_NET_WM_STATE_MAXIMIZED_VERT"));
      event.xclient.data.l[2] = static_cast<long>(atom("_NET_WM_STATE_MAXIMIZED_HORZ"));
      event.xclient.data.l[3] = state_source_application;
      XSendEvent(_xwin.display, DefaultRootWindow(_xwin.display), False,
                 SubstructureRedirectMask | SubstructureNotifyMask, &event);
      XFlush(_xwin.display);
      XUNLOCK();
    }
    rest(state_poll_ms);
  }
}

bool keyboard_holds(int code) {
  if (!_xwin.display || code <= 0 || code >= KEY_MAX) return false;
  XLOCK();
  const bool held = keys_held()[code];
  XUNLOCK();
  return held;
}

void let_go_of_keys_released_elsewhere() {
  if (!_xwin.display) return;
  bool any_held = false;
  for (int code = 1; code < KEY_MAX && !any_held; ++code) any_held = key[code] != 0;
  if (!any_held) return;
  // Under the lock no key event is handled meanwhile: every event still
  // queued is older than the key map, so a release let go of here early
  // comes again harmlessly, and a press queued after a lost release counts.
  XLOCK();
  const std::array<bool, KEY_MAX> held = keys_held();
  for (int code = 1; code < KEY_MAX; ++code)
    if (key[code] && !held[code]) _handle_key_release(code);
  XUNLOCK();
}

WindowSize window_size() {
  if (!_xwin.display || !is_screen_bitmap(screen)) return {};
  XLOCK();
  XWindowAttributes attributes;
  WindowSize size;
  if (XGetWindowAttributes(_xwin.display, _xwin.wm_window, &attributes) != 0)
    size = {attributes.width, attributes.height};
  XUNLOCK();
  return size;
}

void let_window_resize(int min_w, int min_h) {
  XLOCK();
  XSizeHints *hints = XAllocSizeHints();
  if (hints) {
    hints->flags = PMinSize;
    hints->min_width = min_w;
    hints->min_height = min_h;
    XSetWMNormalHints(_xwin.display, _xwin.wm_window, hints);
    XFree(hints);
    XFlush(_xwin.display);
  }
  XUNLOCK();
}

void set_window_icon(BITMAP *picture) {
  icon_property = {picture->w, picture->h};
  const int mask = bitmap_mask_color(picture);
  constexpr unsigned long opaque = 0xff000000ul;
  for (int y = 0; y < picture->h; ++y)
    for (int x = 0; x < picture->w; ++x) {
      const int c = getpixel(picture, x, y);
      icon_property.push_back(
          c == mask ? 0 : static_cast<long>(opaque | getr32(c) << 16 | getg32(c) << 8 | getb32(c)));
    }
  // No window yet, or none at all (a check without a display).
  if (!_xwin.display || !is_screen_bitmap(screen)) return;
  XLOCK();
  put_icon();
  XFlush(_xwin.display);
  XUNLOCK();
}

bool screen_is_window_image() {
  return is_screen_bitmap(screen) && _xwin.matching_formats && _xwin.ximage &&
         _xwin.screen_to_buffer == nullptr;
}

void send_screen_area(int x, int y, int w, int h) {
  XLOCK();
  _xwin_window_redrawer(x, y, w, h);
  XFlush(_xwin.display);
  XUNLOCK();
}

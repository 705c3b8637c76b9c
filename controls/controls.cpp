#include "controls/controls.h"

#include "display/toggle_keys.h"
#include "settings/settings.h"

#include <allegro.h>

ControlSet controls = 0;
ControlSource control_source = read_controls;

ControlSet read_controls() {
  ControlSet held = 0;
  for (int c = 0; c < control_count; ++c) {
    const int code = settings.keys[c];
    // Alt+Enter and F11 switch the screen, in every phase: never a control.
    if (display_claims_key(code)) continue;
    if (code > 0 && code < KEY_MAX && key[code]) held |= control_bit(static_cast<Control>(c));
  }
  return held;
}

void gather_controls() { controls = control_source(); }

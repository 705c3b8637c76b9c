#include "controls/controls.h"

#include "settings/settings.h"

#include <allegro.h>

ControlSet controls = 0;
ControlSource control_source = read_controls;

ControlSet read_controls() {
  ControlSet held = 0;
  for (int c = 0; c < control_count; ++c) {
    const int code = settings.keys[c];
    if (code > 0 && code < KEY_MAX && key[code]) held |= control_bit(static_cast<Control>(c));
  }
  return held;
}

void gather_controls() { controls = control_source(); }

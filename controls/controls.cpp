#include "controls/controls.h"

#include "controls/hotkeys.h"
#include "controls/pads.h"
#include "display/toggle_keys.h"
#include "key_latch/key_latch.h"
#include "settings/settings.h"

#include <allegro.h>

#include <array>

ControlSet controls = 0;
ControlSet pressed_controls = 0;
ControlSource control_source = read_controls;

namespace {

// What read_controls last saw of each control's key, and of the Pause key.
std::array<KeySeen, control_count> control_seen;
KeySeen pause_key_seen;

}  // namespace

ControlSet read_controls() {
  ControlSet held = 0;
  for (int c = 0; c < control_count; ++c) {
    const int code = settings.keys[c];
    // Alt+Enter and F11 switch the screen, in every phase: never a control.
    if (display_claims_key(code)) continue;
    // Held now, or tapped since the last gather: a tap counts once.
    if (look_at_key(code, control_seen[c]).held) held |= control_bit(static_cast<Control>(c));
  }
  // The Pause key pauses too, whatever key pause has.
  if (look_at_key(KEY_PAUSE, pause_key_seen).held) held |= control_bit(control_pause);
  return held | read_pads();
}

void take_controls(ControlSet held) {
  const ControlSet before = controls;
  controls = held;
  pressed_controls = controls & ~before;
  take_hotkeys();
}

void gather_controls() { take_controls(control_source()); }

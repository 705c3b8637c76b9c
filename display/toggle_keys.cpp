#include "display/toggle_keys.h"

#include "key_latch/key_latch.h"

#include <allegro.h>

namespace {

// The keys as the last toggle_key_pressed saw them.
bool chord_held = false;  // ENTER went down with Alt and is still down
bool f11_held = false;
// What toggle_key_pressed last saw of F11 and of Alt+Enter through the
// key latch.
KeySeen f11_seen;
std::uint32_t alt_enter_seen = 0;

bool alt_held() { return key[KEY_ALT] || key[KEY_ALTGR]; }

}  // namespace

bool toggle_key_pressed() {
  const bool chord_now = key[KEY_ENTER] && (alt_held() || chord_held);
  const bool f11_now = key[KEY_F11];
  const bool f11_pressed = look_at_key(KEY_F11, f11_seen).pressed;
  // The latch counts each press as it comes, a tap between two frames too;
  // without it, a press is a key down now and not at the last call.
  const bool pressed = key_latch_active() ? alt_enter_pressed(alt_enter_seen) || f11_pressed
                                          : (chord_now && !chord_held) || (f11_now && !f11_held);
  chord_held = chord_now;
  f11_held = f11_now;
  return pressed;
}

bool display_claims_key(int code) {
  if (code == KEY_ENTER) return key[KEY_ENTER] && (alt_held() || chord_held);
  return code == KEY_F11 && key[KEY_F11];
}

void reset_toggle_keys() {
  chord_held = f11_held = false;
  f11_seen = KeySeen{};
  alt_enter_seen = 0;
}

#include "display/toggle_keys.h"

#include <allegro.h>

namespace {

// The keys as the last toggle_key_pressed saw them.
bool chord_held = false;  // ENTER went down with Alt and is still down
bool f11_held = false;

bool alt_held() { return key[KEY_ALT] || key[KEY_ALTGR]; }

}  // namespace

bool toggle_key_pressed() {
  const bool chord_now = key[KEY_ENTER] && (alt_held() || chord_held);
  const bool f11_now = key[KEY_F11];
  const bool pressed = (chord_now && !chord_held) || (f11_now && !f11_held);
  chord_held = chord_now;
  f11_held = f11_now;
  return pressed;
}

bool display_claims_key(int code) {
  if (code == KEY_ENTER) return key[KEY_ENTER] && (alt_held() || chord_held);
  return code == KEY_F11 && key[KEY_F11];
}

void reset_toggle_keys() { chord_held = f11_held = false; }

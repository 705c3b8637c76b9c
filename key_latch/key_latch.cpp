#include "key_latch/key_latch.h"

#include <allegro.h>

#include <array>
#include <atomic>

namespace {

// Allegro's callback marks a release with this bit of the scancode.
constexpr int release_bit = 0x80;

// Written by note_key_event on Allegro's input thread, read by the main
// thread's looks. Presses count up for ever (wrapping is harmless: a look
// compares for a change); down is the callback's own view of each key, so
// that a key held, which may come again as a press, counts once.
std::array<std::atomic<std::uint32_t>, KEY_MAX> presses{};
std::array<std::atomic<bool>, KEY_MAX> down{};
std::atomic<std::uint32_t> alt_enter_presses{0};
std::atomic<std::uint32_t> all_presses{0};
// Set by Allegro's switch callbacks (its input thread) from the window's loss
// of the focus to its return: the releases Allegro makes up at the loss are
// not the player's. A key released so is marked held_when_away until a
// release comes with the focus: a key still held sends its autorepeat's
// presses once the focus is back (after a switch of the screen, too, which
// takes the focus a moment), and those are not new presses.
std::atomic<bool> away{false};
std::array<std::atomic<bool>, KEY_MAX> held_when_away{};
// Set by initialize (main thread), called by note_focus_back on the input
// thread.
std::atomic<KeyboardHolds> keyboard_holds{nullptr};
static_assert(std::atomic<std::uint32_t>::is_always_lock_free);
static_assert(std::atomic<bool>::is_always_lock_free);

// Written by install_key_latch and remove_key_latch (main thread), read by
// the main thread's looks.
bool active = false;

bool alt_down() { return down[KEY_ALT] || down[KEY_ALTGR]; }

}  // namespace

void note_key_event(int scancode) {
  const int code = scancode & ~release_bit;
  if (code <= 0 || code >= KEY_MAX) return;
  if (scancode & release_bit) {
    down[code] = false;
    held_when_away[code] = away.load();
    return;
  }
  if (down[code].exchange(true)) return;             // held: no new press
  if (held_when_away[code].exchange(false)) return;  // held since before the focus went
  ++all_presses;
  if (code == KEY_ENTER && alt_down())
    ++alt_enter_presses;
  else
    ++presses[code];
}

void note_focus_lost() { away = true; }

void note_focus_back() {
  away = false;
  const KeyboardHolds holds = keyboard_holds;
  if (holds == nullptr) return;
  for (int code = 1; code < KEY_MAX; ++code)
    if (held_when_away[code] && !holds(code)) held_when_away[code] = false;
}

void ask_keyboard_as_focus_comes_back(KeyboardHolds holds) { keyboard_holds = holds; }

void watch_focus_for_key_latch() {
  remove_display_switch_callback(note_focus_lost);
  remove_display_switch_callback(note_focus_back);
  set_display_switch_callback(SWITCH_OUT, note_focus_lost);
  set_display_switch_callback(SWITCH_IN, note_focus_back);
}

void install_key_latch() {
  active = true;
  keyboard_lowlevel_callback = note_key_event;
}

void remove_key_latch() {
  keyboard_lowlevel_callback = nullptr;
  active = false;
  for (auto &count : presses) count = 0;
  for (auto &held : down) held = false;
  for (auto &held : held_when_away) held = false;
  away = false;
  keyboard_holds = nullptr;
  alt_enter_presses = 0;
  all_presses = 0;
}

std::uint32_t key_presses_so_far() { return all_presses; }

bool key_latch_active() { return active; }

KeyLook look_at_key(int code, KeySeen &seen) {
  if (code <= 0 || code >= KEY_MAX) return {};
  const bool now = key[code] != 0;
  KeyLook look;
  if (active) {
    const std::uint32_t count = presses[code];
    look.pressed = count != seen.presses;
    seen.presses = count;
    look.held = now || look.pressed;
  } else {
    look.held = now;
    look.pressed = now && !seen.was_down;
  }
  seen.was_down = now;
  return look;
}

bool alt_enter_pressed(std::uint32_t &seen) {
  if (!active) return false;
  const std::uint32_t count = alt_enter_presses;
  const bool pressed = count != seen;
  seen = count;
  return pressed;
}

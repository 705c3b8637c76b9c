// Key presses as Allegro's keyboard callback sees them, so that a key
// pressed and let go between two looks of the main thread (a tap shorter
// than a tick) still counts, once. Without the latch installed (headless
// tests, which set Allegro's key array themselves) a look reads key[].
#pragma once

#include <cstdint>

// Installs note_key_event as Allegro's keyboard_lowlevel_callback. Called
// by initialize after install_keyboard; tests of the latch call it too.
void install_key_latch();

// Removes the callback and forgets the presses. For tests.
void remove_key_latch();

// Allegro's low-level keyboard callback, on Allegro's input thread: the
// key's scancode (KEY_...), with 0x80 set when it is let go.
void note_key_event(int scancode);

// Allegro's switch callbacks, on its input thread: the window lost the focus
// (Allegro then lets go of every key held), and has it back. A key held as
// the focus went is not pressed anew by its autorepeat once it is back, only
// after a release seen with the focus.
void note_focus_lost();
void note_focus_back();

// Whether the keyboard holds a key (KEY_... code) now, asked of the X server.
using KeyboardHolds = bool (*)(int code);

// Given by initialize after install_key_latch. As the focus comes back,
// note_focus_back asks it about each key held as the focus went: one the
// keyboard no longer holds was let go while another window had the focus (its
// release never came here), and its next press is a new one. Without it,
// only a release seen with the focus ends the key's wait.
void ask_keyboard_as_focus_comes_back(KeyboardHolds holds);

// Gives note_focus_lost and note_focus_back to Allegro as its switch
// callbacks; again after each screen set, which forgets them. Main thread.
void watch_focus_for_key_latch();

// What one reader (the controls, a hotkey, the toggle) last saw of a key.
// Each reader keeps its own; main thread only.
struct KeySeen {
  std::uint32_t presses = 0;  // the latch's count at the last look
  bool was_down = false;      // key[] at the last look, without the latch
};

// A key at one look: held now or tapped since the last look; and pressed
// since the last look (a press held over many looks is pressed at one).
struct KeyLook {
  bool held = false;
  bool pressed = false;
};

// Looks at the key (Allegro KEY_... code). ENTER's presses are those made
// without Alt or AltGr held: the others are Alt+Enter's.
KeyLook look_at_key(int code, KeySeen &seen);

// Whether Alt+Enter (ENTER pressed while Alt or AltGr was down) was pressed
// since the last look; false without the latch, where the toggle reads the
// key array itself.
bool alt_enter_pressed(std::uint32_t &seen);

// Presses of every key so far, Shift, Ctrl and Alt alone and Alt+Enter
// included, a tap however brief among them; 0 without the latch. A reader
// keeps the count it last saw: a change is a press since.
std::uint32_t key_presses_so_far();

// True while the latch is installed.
bool key_latch_active();

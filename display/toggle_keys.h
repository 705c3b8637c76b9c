// The keys that switch between full screen and a window: Alt+Enter and F11.
// They belong to the display in every phase, so the game never takes them
// (ENTER, for one, starts a game on the title screen).
#pragma once

// True once per press of Alt+Enter or of F11, from the keyboard state now.
// Called by show_picture once per frame.
bool toggle_key_pressed();

// True while the key (Allegro KEY_... code) is held as part of a toggle:
// ENTER while Alt is held, or until it is let go after Alt+Enter; F11
// while held. read_controls leaves such a key out.
bool display_claims_key(int code);

// Forgets keys seen held, as at start. For tests.
void reset_toggle_keys();

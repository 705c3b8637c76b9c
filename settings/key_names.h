// Names of keys as a player writes them in the settings file: Allegro's
// own key names (KEY_LEFT, or LEFT), in any case.
#pragma once

#include <string>

// The name of Allegro key code: "LEFT", "ENTER_PAD", "COMMA"; "NONE" for 0.
// Used by --keys, the settings file and the pause line.
std::string key_display_name(int code);

// The key code a name stands for ("KEY_LEFT", "left", "ENTER PAD",
// "ENTER_PAD" all work, and Allegro's own names such as "- PAD" for
// MINUS_PAD), or 0 when no key has that name.
int key_from_name(const std::string &name);

// Whether name is the one for no key at all ("NONE", in any case), which
// key_display_name gives for 0.
bool is_no_key_name(const std::string &name);

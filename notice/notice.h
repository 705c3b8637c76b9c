// A short line that answers a key the player pressed outside the game's
// controls (F12's picture, M's sound, F2's partner): shown for a few
// seconds at the top of the picture, over every phase, never in the game's
// own picture (buffer, the replays and the screenshots do not see it).
#pragma once

#include <allegro.h>

#include <string>

// Frames a notice stays: about two and a half seconds at 60 frames a second.
constexpr int notice_frames = 150;

// Shows text from the next frame on, in place of any notice still shown.
// Main thread.
void say_notice(const std::string &text);

// The notice shown now; "" when none. For tests and the shell.
const std::string &current_notice();

// Draws the notice, when one is shown, over picture and counts one frame
// of it; false (picture untouched) when there is none. Called by
// show_picture on a copy of the frame.
bool draw_notice(BITMAP *picture);

// Forgets the notice. For tests.
void clear_notice();

// The pictures of a game: the play frame with its score bar, the day card,
// the countdown's slide, and the marks the rules' steps leave.
#pragma once

#include "display/show.h"
#include "rules/frame_rules.h"
#include "rules/happenings.h"

#include <allegro.h>

// One play frame from the rules' state and a frame step's draws: filter
// (on even frames), brain flash, balls, players, score bar, shown. Where
// the rules do not count frames (a network game) the filter goes by the
// frames this machine drew and the jitter comes from the picture's own
// generator. Called by draw_game_frame.
void draw_screen(FrameDraws &draws);

// The picture for the state now and shown: the card while a network card's
// ticks run, the play frame in play (its frame step run first), the red
// slide in the countdown. The one frame body of every shell.
void draw_game_frame(const Ruleset &rules);

// The day card's picture: blue slide, label and the day's digits, shown.
void draw_card_frame();

// The score bar at the top centre of buffer. Called by draw_screen.
void draw_progress();

// Draws the brain centred onto buffer; with reduced flashing it hands the
// flash to calm_brain_flash instead. Called by draw_screen on a flash and
// by update_events on a pole change.
void draw_brain();

// Draws the day card (label and the first three digits of the day's
// magnitude, no sign) onto buffer.
void draw_day();

// Draws marks onto buffer, in order.
void draw_marks(const std::vector<Mark> &marks);

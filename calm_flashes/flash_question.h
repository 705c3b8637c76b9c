// The question asked at the first start, before the title: the game
// flashes, and reduced flashing calms it. Asked once: the answer goes into
// the settings file at once, as reduced_flashing.
#pragma once

#include <string>
#include <vector>

// Whether the question is still to be asked: the settings file gives no
// reduced_flashing and the command line did not answer it for this run.
bool flash_question_due();

// The lines of the question, top to bottom ("" for a gap). Drawn by
// ask_about_flashes; the tests read them.
std::vector<std::string> flash_question_lines();

// Draws the question onto buffer (black, the lines centred).
void draw_flash_question();

// Shows the question once per 60 Hz beat until R (reduced flashing) or
// ENTER, SPACE or N (the flashes as they are), then waits for every key to
// be let go so that the title does not take the answer for a start; ESC or
// a stop request set quit and answer nothing. An answer is put into
// settings and written into the settings file (a failure: one line on
// stderr). Called by main before the first title, when flash_question_due.
void ask_about_flashes();

// The answer a command line gave for this run (--reduced-flashing,
// --full-flashing): settings.reduced_flashing set, the question not asked,
// nothing written. Called by main.
void answer_flashes_for_this_run(bool reduced);

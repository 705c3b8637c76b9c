// The title picture names the keys as they are set. The shipped picture
// spells out the design's keys ("Player 1: LEFT / RIGHT" and so on); where
// the settings move a key, the keys of its line are covered and drawn anew
// in the game's own font, in that line's colours.
#pragma once

#include <allegro.h>

#include <string>

// The title's lines that name keys, top to bottom.
enum class TitleLine { player1, player2, start, quit };
constexpr int title_line_count = 4;

// The keys' part of a line as the settings set them, such as "LEFT / RIGHT"
// or "ENTER to start".
std::string title_key_text(TitleLine line);

// The same with the design's keys, as the shipped picture spells it.
std::string design_title_key_text(TitleLine line);

// Size of the shipped title picture, whose key lines stand where this
// draws them; a title of any other size is somebody's own and is left as
// it is.
constexpr int shipped_title_w = 480, shipped_title_h = 300;

// Draws over picture (the loaded title, 32-bit) every key line whose text
// differs from the design's; with the design's keys the picture is not
// touched. Called by prepare_game once the pictures are loaded, the
// settings having been read before.
void name_keys_on_title(BITMAP *picture);

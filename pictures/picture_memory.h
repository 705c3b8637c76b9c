// Loading a picture from the bytes of its file held in memory, so that the
// bytes checked are the bytes Allegro reads, and no file is opened again.
#pragma once

#include <allegro.h>

#include <string>
#include <vector>

// The picture whose BMP file is held in bytes, as a new bitmap at the
// current colour depth (palette into desktop_palette, as load_bitmap). The
// bytes must pass picture_problem first, and their alpha is cleared before
// Allegro reads them. Returns nullptr and sets *problem to the reason, one
// line without a newline, when they are refused or Allegro fails. Called by
// load_pictures for each picture, after start-up set the colour depth.
BITMAP *load_picture_bytes(std::vector<unsigned char> bytes, std::string *problem);

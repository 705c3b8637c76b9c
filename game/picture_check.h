// A look at a picture file before Allegro's BMP loader sees it. The loader
// trusts every header field: a wrapped size, an offset or run that leaves the
// file or the picture makes it crash, hang or read garbage. It also refuses
// some ordinary BMPs (top-down ones, the newer headers) without saying why.
#pragma once

#include <string>

// Every picture must fit the 640 x 480 screen, in pixels.
constexpr int largest_picture_width = 640;
constexpr int largest_picture_height = 480;

// Why the BMP file at path must not go to load_bitmap, as one line of text
// without a newline ("" when Allegro 4 reads it correctly and safely). Reads
// only the file, all of it at most for compressed pictures. Called by
// load_pictures for every picture before loading it.
std::string picture_problem(const std::string &path);

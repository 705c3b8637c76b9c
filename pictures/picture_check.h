// A look at a picture file before Allegro's BMP loader sees it. The loader
// trusts every header field: a wrapped size, an offset or run that leaves the
// file or the picture makes it crash, hang or read garbage. It also refuses
// some ordinary BMPs (top-down ones, the newer headers) without saying why.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <vector>

// Every picture must fit the 640 x 480 screen, in pixels.
constexpr int largest_picture_width = 640;
constexpr int largest_picture_height = 480;
// The most bytes a picture file may hold; an uncompressed 640 x 480 one at
// 32 bits takes 1.2 MB.
constexpr std::size_t largest_picture_file = std::size_t(16) << 20;

// Reads the whole file at path into *bytes, once, for the check and the
// loader to share. Returns "" or why it cannot, as one line without a
// newline: it cannot be opened or read, or is over largest_picture_file.
// Called by load_pictures and the path form of picture_problem.
std::string read_picture_file(const std::string &path, std::vector<unsigned char> *bytes);

// Why the BMP file held in file must not go to Allegro's BMP loader, as one
// line of text without a newline ("" when Allegro 4 reads it correctly and
// safely). Called by load_picture_bytes on every picture before loading it.
std::string picture_problem(std::span<const unsigned char> file);

// The same for the file at path, read with read_picture_file; for tests and
// tools that hold a path.
std::string picture_problem(const std::string &path);

// Zeroes the fourth (alpha) byte of every pixel of an uncompressed 32-bit
// picture held in file, and leaves every other picture as it is. Allegro's
// loader shifts that byte as a signed char, undefined for 0x80 and more;
// the game ignores alpha anyway. Called by load_picture_bytes on checked
// bytes before loading them.
void clear_alpha(std::span<unsigned char> file);

// One number for the loaded pictures: two machines play one game online only
// with the same pictures, since their sizes and masks shape the game.
#pragma once

#include <cstdint>

// CRC-32 (zlib's) over every loaded picture in load order: its width and
// height, then its pixels row by row, each as a 32-bit colour with the
// bytes low first. Called by the network game after load_pictures; 0 when a
// picture is not loaded.
std::uint32_t pictures_digest();

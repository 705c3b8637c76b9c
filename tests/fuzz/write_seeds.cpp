// Writes the fuzz target's seed pictures into the folder given: each form
// the check accepts, small, and a few it refuses, for the fuzzer to start
// from. Usage: write_seeds folder
#include "bmp_writer.h"
#include "headless.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

int main(int argc, char **argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: write_seeds folder\n");
    return 2;
  }
  start_headless_allegro();  // the palette's colours come from makecol
  const std::vector<std::uint32_t> masks_555 = {0x7C00, 0x03E0, 0x001F};
  const std::vector<std::uint32_t> masks_565 = {0xF800, 0x07E0, 0x001F};
  const std::vector<std::uint32_t> masks_888 = {0xFF0000, 0x00FF00, 0x0000FF};
  Bytes opaque(4 * 4 * 3, 0xFF);  // 4 x 3 at 32 bits, every alpha byte set
  // 4 x 3 runs, bottom row first: a literal stretch, a run and the end of
  // the line; a run over the row; a move right before a run; the end.
  const Bytes runs8 = {0, 3, 1, 0, 1, 0, 1, 1, 0, 0, 4, 1, 0, 0, 0, 2, 1, 0, 2, 0, 0, 0, 0, 1};
  const Bytes runs4 = {0, 3, 0x10, 0x10, 1, 0, 0,    0, 4, 0x10, 0,
                       0, 0, 2,    1,    0, 2, 0x11, 0, 0, 0,    1};
  // A move up over a line, then the end of the picture.
  const Bytes move_up = {4, 1, 0, 0, 0, 2, 0, 1, 4, 1, 0, 1};
  const struct {
    const char *name;
    Bmp bmp;
  } seeds[] = {
      {"1bit", {.bits = 1, .palette = 2}},
      {"4bit", {.bits = 4, .palette = 16}},
      {"8bit", {.bits = 8, .palette = 256}},
      {"8bit_8colours", {.bits = 8, .colours_used = 8, .palette = 8}},
      {"16bit", {.bits = 16}},
      {"24bit", {}},
      {"24bit_1x1", {.width = 1, .height = 1}},
      {"24bit_widest", {.width = 640, .height = 1}},
      {"24bit_tallest", {.width = 1, .height = 480}},
      {"32bit", {.bits = 32}},
      {"32bit_opaque", {.bits = 32, .data = opaque}},
      {"os2_8bit", {.header = os2_header, .bits = 8, .palette = 256}},
      {"os2_24bit", {.header = os2_header}},
      {"os2_32bit_opaque", {.header = os2_header, .bits = 32, .data = opaque}},
      {"masks_555", {.bits = 16, .compression = bit_fields, .masks = masks_555}},
      {"masks_565", {.bits = 16, .compression = bit_fields, .masks = masks_565}},
      {"masks_888", {.bits = 32, .compression = bit_fields, .masks = masks_888, .data = opaque}},
      {"rle8", {.bits = 8, .compression = rle8, .colours_used = 2, .palette = 2, .data = runs8}},
      {"rle8_move_up",
       {.bits = 8, .compression = rle8, .colours_used = 2, .palette = 2, .data = move_up}},
      {"rle4", {.bits = 4, .compression = rle4, .colours_used = 2, .palette = 2, .data = runs4}},
      // Refused: top-down, a version 5 header, a wrapping size.
      {"top_down", {.height = -3}},
      {"v5_header", {.header = 124}},
      {"wrapping_size", {.width = 65536, .height = 65537, .data_bytes = 64}},
  };
  const std::filesystem::path folder = argv[1];
  std::filesystem::create_directories(folder);
  for (const auto &seed : seeds)
    write_file((folder / (std::string(seed.name) + ".bmp")).string(), encode(seed.bmp));
  return 0;
}

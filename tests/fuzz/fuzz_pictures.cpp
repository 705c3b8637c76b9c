// libFuzzer target: bytes through the picture check and, when it accepts
// them, through the game's loader from memory. An accepted picture must
// load, at the width and height its header gives and the screen's depth;
// anything else, or any sanitizer report, is a finding.
#include "headless.h"
#include "pictures/picture_check.h"
#include "pictures/picture_memory.h"

#include <allegro.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// The picture's size read straight from the header, apart from the check's
// own reading, which is under test. Only for bytes the check accepted.
struct Size {
  long w, h;
};
Size header_size(const std::vector<unsigned char> &b) {
  const auto u16 = [&](std::size_t at) { return long(b[at] | b[at + 1] << 8); };
  const auto s32 = [&](std::size_t at) {
    return long(std::int32_t(std::uint32_t(u16(at)) | std::uint32_t(u16(at + 2)) << 16));
  };
  const bool os2 = u16(14) == 12;
  return os2 ? Size{u16(18), u16(20)} : Size{s32(18), s32(22)};
}

[[noreturn]] void finding(const char *what, const std::string &detail) {
  std::fprintf(stderr, "picture finding: %s %s\n", what, detail.c_str());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  start_headless_allegro();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  const std::vector<unsigned char> bytes(data, data + size);
  const bool accepted = picture_problem(bytes).empty();
  std::string problem;
  BITMAP *picture = load_picture_bytes(bytes, &problem);
  if (!accepted) {
    if (picture) finding("loaded bytes the check refused:", problem);
    return 0;
  }
  if (!picture) finding("Allegro failed on bytes the check accepted:", problem);
  const Size header = header_size(bytes);
  if (picture->w != header.w || picture->h != header.h || bitmap_color_depth(picture) != 32)
    finding("loaded at another size or depth than the header's:",
            std::to_string(picture->w) + " x " + std::to_string(picture->h) + " at " +
                std::to_string(bitmap_color_depth(picture)) + " bits, header " +
                std::to_string(header.w) + " x " + std::to_string(header.h));
  destroy_bitmap(picture);
  return 0;
}

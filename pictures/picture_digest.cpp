/*
 * Packs each loaded picture in load order (width, height, then pixels row by row) into one reused
 * byte buffer, and chains zlib's crc32 across the pictures with one call per picture.
 */
#include "pictures/picture_digest.h"

#include "pictures/pictures.h"

#include <allegro.h>
#include <zlib.h>

#include <vector>

namespace {

// Appends word low byte first, so the digest does not depend on the machine's byte order.
void add_word(std::vector<unsigned char> *bytes, std::uint32_t word) {
  for (int shift = 0; shift < 32; shift += 8) bytes->push_back((word >> shift) & 0xff);
}

}  // namespace

std::uint32_t pictures_digest() {
  uLong crc = crc32(0L, Z_NULL, 0);
  std::vector<unsigned char> bytes;
  for (int i = 0; i < picture_count; ++i) {
    BITMAP *picture = loaded_picture(i);
    if (!picture) return 0;
    bytes.clear();
    add_word(&bytes, static_cast<std::uint32_t>(picture->w));
    add_word(&bytes, static_cast<std::uint32_t>(picture->h));
    for (int y = 0; y < picture->h; ++y)
      for (int x = 0; x < picture->w; ++x)
        add_word(&bytes, static_cast<std::uint32_t>(getpixel(picture, x, y)));
    crc = crc32(crc, bytes.data(), static_cast<uInt>(bytes.size()));
  }
  return static_cast<std::uint32_t>(crc);
}

// BMP files written field by field, for tests that need pictures Allegro
// would not write: other depths and headers, and lying fields.
#pragma once

#include <allegro.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

using Bytes = std::vector<unsigned char>;

constexpr std::uint32_t windows_header = 40;
constexpr std::uint32_t os2_header = 12;
constexpr std::uint32_t rle8 = 1, rle4 = 2, bit_fields = 3;

inline int row_bytes(int width, int bits) { return (width * bits + 31) / 32 * 4; }

// A BMP file as written field by field, the fields free to lie.
struct Bmp {
  std::uint32_t header = windows_header;  // info header size; other sizes padded with zeros
  std::int32_t width = 4, height = 3;
  std::uint16_t bits = 24;
  std::uint32_t compression = 0;
  std::uint32_t colours_used = 0;
  int palette = 0;                        // palette entries written
  std::vector<std::uint32_t> masks = {};  // colour masks written after the header
  std::int64_t offset = -1;               // pixel data offset; -1: where the data is
  Bytes data = {};                        // pixel data; empty: data_bytes of a pattern
  std::int64_t data_bytes = -1;           // -1: what width, height and bits need
  std::int64_t cut_to = -1;               // file cut to this many bytes
};

// The eight colours with every channel at 0 or 255, which survive every
// depth and palette the loader converts through.
inline int colour_of_index(int i) {
  return makecol(i & 4 ? 255 : 0, i & 2 ? 255 : 0, i & 1 ? 255 : 0);
}

inline void put16(Bytes &out, std::uint32_t v) {
  out.push_back(v & 0xFF);
  out.push_back(v >> 8 & 0xFF);
}
inline void put32(Bytes &out, std::uint32_t v) {
  put16(out, v & 0xFFFF);
  put16(out, v >> 16);
}

// The file's bytes: file header, info header, masks, palette (its entries
// cycling through colour_of_index), pixel data, in that order.
inline Bytes encode(const Bmp &bmp) {
  const bool os2 = bmp.header == os2_header;
  Bytes data = bmp.data;
  if (data.empty()) {
    const std::int64_t count = bmp.data_bytes >= 0
                                   ? bmp.data_bytes
                                   : std::int64_t(row_bytes(bmp.width, bmp.bits)) * bmp.height;
    for (std::int64_t i = 0; i < count; ++i) data.push_back(static_cast<unsigned char>(i * 7));
  }
  const std::int64_t follows = 14 + bmp.header + 4 * bmp.masks.size() + bmp.palette * (os2 ? 3 : 4);
  const std::int64_t offset = bmp.offset >= 0 ? bmp.offset : follows;

  Bytes out;
  put16(out, 'B' | 'M' << 8);
  put32(out, 0);  // file size, filled in below
  put32(out, 0);
  put32(out, static_cast<std::uint32_t>(offset));
  if (os2) {
    put32(out, os2_header);
    put16(out, bmp.width);
    put16(out, bmp.height);
    put16(out, 1);
    put16(out, bmp.bits);
  } else {
    put32(out, bmp.header);
    put32(out, static_cast<std::uint32_t>(bmp.width));
    put32(out, static_cast<std::uint32_t>(bmp.height));
    put16(out, 1);
    put16(out, bmp.bits);
    put32(out, bmp.compression);
    put32(out, static_cast<std::uint32_t>(data.size()));
    put32(out, 2835);  // 72 dpi
    put32(out, 2835);
    put32(out, bmp.colours_used);
    put32(out, 0);
    out.resize(14 + bmp.header);
  }
  for (std::uint32_t mask : bmp.masks) put32(out, mask);
  for (int i = 0; i < bmp.palette; ++i) {
    const int c = colour_of_index(i % 8);
    for (int channel : {getb(c), getg(c), getr(c)}) out.push_back(channel);
    if (!os2) out.push_back(0);
  }
  out.insert(out.end(), data.begin(), data.end());
  const std::uint32_t size = static_cast<std::uint32_t>(out.size());
  for (int i = 0; i < 4; ++i) out[2 + i] = size >> (8 * i) & 0xFF;
  if (bmp.cut_to >= 0) out.resize(bmp.cut_to);
  return out;
}

inline void write_file(const std::string &path, const Bytes &bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
}

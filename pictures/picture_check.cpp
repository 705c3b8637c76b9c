#include "pictures/picture_check.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

namespace {

// Allegro 4 reads the 14-byte file header and then one of two info headers:
// Windows' 40-byte one (with colour masks, when there are any, right after
// it) or OS/2's 12-byte one. It ignores the pixel data offset: it skips the
// palette by the offset's distance from the header and reads on from there.
constexpr int file_header_size = 14;
constexpr std::uint32_t windows_header_size = 40;
constexpr std::uint32_t os2_header_size = 12;
constexpr std::uint32_t v4_header_size = 108;
constexpr std::uint32_t v5_header_size = 124;
constexpr int colour_masks_size = 12;  // red, green and blue, 4 bytes each
constexpr int header_bytes = file_header_size + windows_header_size + colour_masks_size;
constexpr int windows_palette_entry = 4;  // blue, green, red, unused
constexpr int os2_palette_entry = 3;
constexpr std::uint64_t largest_palette = 256;

// Where the fields are, from the start of the file.
constexpr int offset_at = 10;
constexpr int info_size_at = 14;
constexpr int width_at = 18, height_at = 22, bits_at = 28, compression_at = 30,
              colours_used_at = 46;                                     // Windows header
constexpr int os2_width_at = 18, os2_height_at = 20, os2_bits_at = 24;  // 16 bits each

enum Compression : std::uint32_t { uncompressed = 0, rle8 = 1, rle4 = 2, bit_fields = 3 };

// RLE escapes: a zero count followed by one of these, or by a length of
// literal pixels.
constexpr int end_of_line = 0;
constexpr int end_of_picture = 1;
constexpr int move_by = 2;

const std::string resave = "save it as a 24-bit BMP without colour-space information";

std::uint32_t u16(const unsigned char *p) { return p[0] | p[1] << 8; }
std::uint32_t u32(const unsigned char *p) {
  return p[0] | p[1] << 8 | p[2] << 16 | std::uint32_t(p[3]) << 24;
}
std::int32_t s32(const unsigned char *p) { return static_cast<std::int32_t>(u32(p)); }

template <class Number>
std::string num(Number n) {
  return std::to_string(n);
}

std::string hex(std::uint32_t n) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%X", n);
  return text;
}

std::string header_name(std::uint32_t size) {
  if (size == v4_header_size) return "its version 4 BMP header (108 bytes)";
  if (size == v5_header_size) return "its version 5 BMP header (124 bytes)";
  return "its " + num(size) + "-byte BMP header";
}

// The colour masks Allegro 4 knows, by bits per pixel: 5-5-5 and 5-6-5 for
// 16 bits, 8-8-8 for 32.
struct Masks {
  std::uint32_t bits, red, green, blue;
};
constexpr Masks known_masks[] = {
    {16, 0x7C00, 0x03E0, 0x001F}, {16, 0xF800, 0x07E0, 0x001F}, {32, 0xFF0000, 0x00FF00, 0x0000FF}};

// The compressed data, read byte by byte from the pixel data on, as the
// loader reads it.
class Runs {
 public:
  Runs(std::span<const unsigned char> file, std::uint64_t start) : file_(file), at_(start) {}
  // The next byte in *byte; false when the file has ended.
  bool read(int *byte) {
    if (at_ >= file_.size()) return false;
    *byte = file_[at_++];
    return true;
  }
  bool skip(std::uint64_t count) {
    if (count > file_.size() - at_) return false;
    at_ += count;
    return true;
  }
  std::uint64_t at() const { return at_; }

 private:
  std::span<const unsigned char> file_;
  std::uint64_t at_;
};

// Follows the runs exactly as Allegro's RLE loaders do, which write without
// any bounds check: each run, literal stretch or move is checked to stay on
// the picture's rows and columns. Rows count from the top, and the loader
// starts on the bottom one.
std::string runs_problem(std::span<const unsigned char> file, std::uint64_t start, int width,
                         int height, bool four_bit) {
  Runs runs(file, start);
  const std::string cut_short =
      "its compressed pixel data ends with the file before the picture is complete";
  int line = height - 1;
  for (bool picture_done = false; !picture_done;) {
    int pos = 0;
    for (bool line_done = false; !line_done && !picture_done;) {
      const std::uint64_t run_at = runs.at();
      int count = 0, value = 0;
      if (!runs.read(&count) || !runs.read(&value)) return cut_short;
      int drawn = 0;  // pixels this step writes from pos on
      if (count > 0) {
        drawn = count;
      } else if (value == end_of_line) {
        line_done = true;
      } else if (value == end_of_picture) {
        picture_done = true;
      } else if (value == move_by) {
        int right = 0, up = 0;
        if (!runs.read(&right) || !runs.read(&up)) return cut_short;
        pos += right;
        line -= up;
      } else {
        drawn = value;
        // RLE8 literals are bytes padded to a whole word; RLE4 literals are
        // read a word (four pixels) at a time.
        const std::uint64_t bytes = four_bit ? (value + 3) / 4 * 2 : value + value % 2;
        if (!runs.skip(bytes)) return cut_short;
      }
      if (drawn > 0) {
        if (line < 0 || pos + drawn > width)
          return "its compressed pixel data at byte " + num(run_at) + " writes outside the " +
                 num(width) + " x " + num(height) + " picture: " + resave;
        pos += drawn;
      }
      if (pos - 1 > width) line_done = true;
    }
    if (--line < 0) picture_done = true;
  }
  return "";
}

// The header fields as the loader reads them, from the first header_bytes
// of the file (zeros past its end).
struct Header {
  std::uint32_t info_size;
  bool windows;  // Windows' 40-byte header; otherwise OS/2's 12-byte one
  std::uint64_t header_end, offset;
  std::int64_t width, height;
  std::uint32_t bits, compression, colours_used;
};

Header read_header(std::span<const unsigned char> file) {
  unsigned char head[header_bytes] = {};
  std::copy_n(file.begin(), std::min<std::size_t>(file.size(), header_bytes), head);
  Header h;
  h.info_size = u32(head + info_size_at);
  h.windows = h.info_size == windows_header_size;
  h.header_end = file_header_size + std::uint64_t(h.info_size);
  h.offset = u32(head + offset_at);
  h.width = h.windows ? std::int64_t(s32(head + width_at)) : u16(head + os2_width_at);
  h.height = h.windows ? std::int64_t(s32(head + height_at)) : u16(head + os2_height_at);
  h.bits = u16(head + (h.windows ? bits_at : os2_bits_at));
  h.compression = h.windows ? u32(head + compression_at) : uncompressed;
  h.colours_used = h.windows ? u32(head + colours_used_at) : 0;
  return h;
}

}  // namespace

std::string picture_problem(std::span<const unsigned char> file) {
  const std::uint64_t size = file.size();
  const auto [info_size, windows, header_end, offset, width, height, bits, compression,
              colours_used] = read_header(file);
  const std::string ends_in_header =
      "the file ends inside its header, after " + num(size) + " bytes";

  if (size < 2 || file[0] != 'B' || file[1] != 'M')
    return "it is not a BMP file (it does not begin with \"BM\"): " + resave;
  if (size < file_header_size + 4) return ends_in_header;
  if (!windows && info_size != os2_header_size)
    return header_name(info_size) + " is one Allegro 4 cannot read: " + resave;
  if (size < header_end) return ends_in_header;

  if (width <= 0 || height == 0)
    return "it is " + num(width) + " x " + num(height) + " pixels, which is no picture";
  if (height < 0)
    return "it is stored top-down (its height is negative), which Allegro 4 cannot read: " + resave;
  if (width > largest_picture_width || height > largest_picture_height)
    return "it is " + num(width) + " x " + num(height) + " pixels, larger than the " +
           num(largest_picture_width) + " x " + num(largest_picture_height) +
           " screen: make it at most that size";

  const std::string depth = num(bits) + " bits per pixel";
  switch (compression) {
    case uncompressed:
      if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
        return depth + " is not a depth Allegro 4 reads: " + resave;
      break;
    case rle8:
    case rle4:
      if (bits != (compression == rle8 ? 8u : 4u))
        return "it is " + std::string(compression == rle8 ? "RLE8" : "RLE4") + "-compressed at " +
               depth + ", which Allegro 4 reads wrongly: " + resave;
      break;
    case bit_fields: {
      if (size < header_end + colour_masks_size) return ends_in_header;
      const unsigned char *mask_bytes = file.data() + header_end;
      const std::uint32_t red = u32(mask_bytes), green = u32(mask_bytes + 4),
                          blue = u32(mask_bytes + 8);
      bool known = false;
      for (const Masks &masks : known_masks)
        known = known || (masks.bits == bits && masks.red == red && masks.green == green &&
                          masks.blue == blue);
      if (!known)
        return "its colour masks (red " + hex(red) + ", green " + hex(green) + ", blue " +
               hex(blue) + " at " + depth + ") are not ones Allegro 4 reads: " + resave;
      // The loader reads the pixels right after the masks, wherever the
      // offset says they are.
      if (offset != header_end + colour_masks_size)
        return "its pixel data starts at byte " + num(offset) + ", not at byte " +
               num(header_end + colour_masks_size) +
               " after its colour masks where Allegro 4 reads it: " + resave;
      break;
    }
    default:
      return "its compression (type " + num(compression) +
             ") is not one Allegro 4 reads: " + resave;
  }

  if (offset < header_end)
    return "its pixel data offset, byte " + num(offset) + ", lies inside its header";
  if (bits <= 8) {
    const std::uint64_t colours = colours_used ? colours_used : std::uint64_t(1) << bits;
    if (colours > largest_palette)
      return "its palette claims " + num(colours) + " colours, more than a BMP can have";
    const std::uint64_t palette_end =
        header_end + colours * (windows ? windows_palette_entry : os2_palette_entry);
    if (palette_end > size)
      return "its palette of " + num(colours) + " colours runs past the end of the " + num(size) +
             "-byte file";
    if (palette_end > offset)
      return "its palette of " + num(colours) + " colours runs into its pixel data at byte " +
             num(offset);
  }
  if (offset >= size)
    return "its pixel data would start at byte " + num(offset) + ", but the file is only " +
           num(size) + " bytes long";

  if (compression == rle8 || compression == rle4)
    return runs_problem(file, offset, static_cast<int>(width), static_cast<int>(height),
                        compression == rle4);

  // Rows are padded to whole 4-byte words, the last one too.
  const std::uint64_t row_bytes = (static_cast<std::uint64_t>(width) * bits + 31) / 32 * 4;
  const std::uint64_t pixel_bytes = row_bytes * static_cast<std::uint64_t>(height);
  if (offset + pixel_bytes > size)
    return "its pixel data is cut short: " + num(width) + " x " + num(height) + " pixels at " +
           depth + " need " + num(pixel_bytes) + " bytes from byte " + num(offset) +
           ", but the file ends at byte " + num(size);
  return "";
}

std::string read_picture_file(const std::string &path, std::vector<unsigned char> *bytes) {
  bytes->clear();
  const auto close = [](std::FILE *file) { std::fclose(file); };
  const std::unique_ptr<std::FILE, decltype(close)> in(std::fopen(path.c_str(), "rb"), close);
  if (!in) return "it cannot be opened: " + std::string(std::strerror(errno));
  // Read to the end rather than trust a size asked for beforehand: the bytes
  // read are the file that is checked and loaded.
  unsigned char chunk[1 << 16];
  while (const std::size_t got = std::fread(chunk, 1, sizeof chunk, in.get())) {
    if (bytes->size() + got > largest_picture_file)
      return "the file is larger than " + num(largest_picture_file >> 20) +
             " MiB, more than any picture of at most " + num(largest_picture_width) + " x " +
             num(largest_picture_height) + " pixels needs";
    bytes->insert(bytes->end(), chunk, chunk + got);
  }
  if (std::ferror(in.get())) return "it cannot be read: " + std::string(std::strerror(errno));
  return "";
}

std::string picture_problem(const std::string &path) {
  std::vector<unsigned char> bytes;
  const std::string unread = read_picture_file(path, &bytes);
  return unread.empty() ? picture_problem(bytes) : unread;
}

void clear_alpha(std::span<unsigned char> file) {
  const Header h = read_header(file);
  if (h.bits != 32 || h.compression != uncompressed || h.width <= 0 || h.height <= 0) return;
  // 32-bit rows need no padding. Bounded by the file too, for bytes that
  // were never checked.
  const std::uint64_t end =
      std::min<std::uint64_t>(file.size(), h.offset + 4 * std::uint64_t(h.width * h.height));
  for (std::uint64_t alpha = h.offset + 3; alpha < end; alpha += 4) file[alpha] = 0;
}

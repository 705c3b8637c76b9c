// The look at every picture before Allegro's loader sees it: crafted files
// are refused with their reason, and every form it lets through is one that
// load_bitmap reads pixel for pixel.
#include "bmp_writer.h"
#include "headless.h"
#include "pictures/canvas.h"
#include "pictures/picture_check.h"
#include "pictures/picture_memory.h"
#include "pictures/pictures.h"

#include <gtest/gtest.h>

#include <allegro.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// A scratch folder, removed with everything in it at the end of the test.
class ScratchDir {
 public:
  // mkdtemp replaces the six X's with a unique name and creates the folder; if it fails, path_
  // stays empty, which the fixture's SetUp asserts against before any test writes.
  ScratchDir() {
    char pattern[] = "/tmp/polarity-pictures-XXXXXX";
    if (mkdtemp(pattern)) path_ = pattern;
  }
  // The error_code form of remove_all reports a failure in ec instead of throwing, so nothing
  // escapes the destructor; an empty path_ from a failed mkdtemp is not removed.
  ~ScratchDir() {
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  const std::string &path() const { return path_; }

  // Returns the full path so a case can hand it straight to picture_problem; name may run into a
  // subfolder, as media/ball1.bmp does further down.
  std::string write(const std::string &name, const Bytes &bytes) const {
    const std::string file = path_ + "/" + name;
    write_file(file, bytes);
    return file;
  }

 private:
  std::string path_;
};

// A small picture with a width that needs row padding at every depth, its
// pixels cycling through the eight colours (or the first two, at 1 bit).
constexpr int grid_w = 5, grid_h = 3;
// Indices cycle by (x + 3 * y) % colours, so each row is shifted against the one above and a
// loader that swaps rows or columns shows up: at 8 colours pixel (4, 2) has index (4 + 6) % 8 = 2,
// and at 2 colours the pixels alternate along a row.
int grid_index(int x, int y, int colours) { return (x + 3 * y) % colours; }

// The grid's rows, bottom row first, packed at bits per pixel; 16 bits as
// 5-5-5, or as 5-6-5 when six_green; 32 bits with alpha as the fourth byte.
Bytes grid_rows(int bits, bool six_green = false, unsigned char alpha = 0) {
  // At 1 bit only indices 0 and 1 fit; the loading test follows the same rule to know which
  // colours to expect.
  const int colours = bits == 1 ? 2 : 8;
  Bytes out;
  // BMP rows are stored bottom-up, so the top row, y = 0, is appended last.
  for (int y = grid_h - 1; y >= 0; --y) {
    // The row starts zeroed at its padded length: 5 pixels take 8 bytes at 8 bits and 16 at 24
    // bits. The padding therefore stays zero, and the packed depths can OR their bits in.
    Bytes row(row_bytes(grid_w, bits));
    for (int x = 0; x < grid_w; ++x) {
      const int i = grid_index(x, y, colours);
      // Each bit of the index turns one channel fully on: index 6 is red and green, and index 1 is
      // blue alone.
      const int r = i & 4 ? 1 : 0, g = i & 2 ? 1 : 0, b = i & 1 ? 1 : 0;
      if (bits <= 8) {
        const int bit = x * bits;
        // Packed depths put the leftmost pixel in the highest bits of its byte. At 4 bits, x = 0
        // shifts by 8 - 4 - 0 = 4 into the high nibble and x = 1 by 0 into the low one; at 1 bit,
        // x = 3 shifts by 4.
        row[bit / 8] |= i << (8 - bits - bit % 8);
      } else if (bits == 16) {
        // * binds tighter than << and | binds loosest, so each channel is scaled to its full value
        // before it is shifted. Index 7 gives 0x7C00 | 0x3E0 | 0x1F = 0x7FFF in 5-5-5 and 0xF800 |
        // 0x7E0 | 0x1F = 0xFFFF in 5-6-5.
        const int word =
            six_green ? r * 31 << 11 | g * 63 << 5 | b * 31 : r * 31 << 10 | g * 31 << 5 | b * 31;
        // The word is stored little-endian, low byte first.
        row[x * 2] = word & 0xFF;
        row[x * 2 + 1] = word >> 8;
      } else {
        // Three or four bytes per pixel, in blue, green, red order; at 32 bits the fourth byte
        // holds the alpha, zero unless a value is passed.
        const int at = x * bits / 8;
        row[at] = b * 255;
        row[at + 1] = g * 255;
        row[at + 2] = r * 255;
        if (bits == 32) row[at + 3] = alpha;
      }
    }
    out.insert(out.end(), row.begin(), row.end());
  }
  return out;
}

// The grid run-length compressed: each row a literal stretch of its first
// three pixels, then runs of one pixel, then the end of the line; the end
// of the picture last.
Bytes grid_runs(bool four_bit) {
  Bytes out;
  for (int y = grid_h - 1; y >= 0; --y) {
    int i[grid_w];
    // All eight colours are used here, at 4 bits as at 8.
    for (int x = 0; x < grid_w; ++x) i[x] = grid_index(x, y, 8);
    if (four_bit) {
      // Three nibbles fill one and a half bytes, so i[2] sits in the high nibble of the second
      // byte and its low nibble stays zero; the two bytes keep the literal at an even length.
      out.insert(out.end(), {0, 3, static_cast<unsigned char>(i[0] << 4 | i[1]),
                             static_cast<unsigned char>(i[2] << 4)});
    } else {
      // A literal of three bytes takes a zero pad byte to reach an even count; the bottom row, y =
      // 2, starts 0 3 6 7 0 0.
      out.insert(out.end(),
                 {0, 3, static_cast<unsigned char>(i[0]), static_cast<unsigned char>(i[1]),
                  static_cast<unsigned char>(i[2]), 0});
    }
    for (int x = 3; x < grid_w; ++x)
      out.insert(out.end(), {1, static_cast<unsigned char>(four_bit ? i[x] << 4 : i[x])});
    // Escape 0 0 ends the line once the row is full at x = 5.
    out.insert(out.end(), {0, 0});
  }
  // Escape 0 1 ends the picture after the last row written, y = 0.
  out.insert(out.end(), {0, 1});
  return out;
}

// The advice that ends each reason for a form Allegro 4 cannot read or reads wrongly; the reasons
// for a size, a palette, or a cut in the header or pixel data end without it.
const std::string resave = ": save it as a 24-bit BMP without colour-space information";

class PictureCheckTest : public ::testing::Test {
 protected:
  void SetUp() override {
    start_headless_allegro();
    // The ScratchDir member is built before SetUp runs, so this fails the test when mkdtemp could
    // not create the folder.
    ASSERT_FALSE(scratch.path().empty());
  }
  ScratchDir scratch;
};

// Each crafted file is written to disk and checked by path; its reason must match word for word,
// and an empty reason means the file is let through.
TEST_F(PictureCheckTest, EachCraftedFileGetsItsReason) {
  // In the run cases, data holds RLE codes. A count and an index make a run, 0 n opens a literal
  // of n indices, 0 2 dx dy moves, 0 0 ends a line and 0 1 ends the picture. So {0, 2, 3, 0, 2, 1}
  // moves to x = 3 and runs two pixels to x = 4, past a four-wide row.
  struct Case {
    const char *name;
    // Going by the expected reasons, a Bmp left at its defaults is a 4 x 3 picture at 24 bits with
    // a 54-byte header: rows of 12 bytes, 36 bytes of pixels, 90 bytes in all.
    Bmp bmp;
    std::string reason;
  };
  // Some sizes behind the reasons. Five pixels at 8 bits pad to 8 bytes, so two rows need 16 bytes
  // from 54 + 256 * 4 = 1078, and 13 bytes end at 1091. A 16-colour palette puts the pixels at 54
  // + 16 * 4 = 118, short of the 1024 bytes that 256 colours claim. Three 4-byte masks put the
  // pixels at 66. And 65536 * 65537 exceeds 2^32 by 65536, yet the reason is still the size one.
  const Case cases[] = {
      // Sizes.
      {"wrapping size",
       {.width = 65536, .height = 65537, .data_bytes = 64},
       "it is 65536 x 65537 pixels, larger than the 640 x 480 screen: make it at most that size"},
      {"huge, no pixels",
       {.width = 20000, .height = 20000, .data_bytes = 0},
       "it is 20000 x 20000 pixels, larger than the 640 x 480 screen: make it at most that size"},
      {"just too wide",
       {.width = 641, .height = 480},
       "it is 641 x 480 pixels, larger than the 640 x 480 screen: make it at most that size"},
      {"just too tall",
       {.width = 640, .height = 481},
       "it is 640 x 481 pixels, larger than the 640 x 480 screen: make it at most that size"},
      {"on its side",
       {.width = 480, .height = 640},
       "it is 480 x 640 pixels, larger than the 640 x 480 screen: make it at most that size"},
      {"zero width", {.width = 0, .height = 10}, "it is 0 x 10 pixels, which is no picture"},
      {"zero height", {.width = 10, .height = 0}, "it is 10 x 0 pixels, which is no picture"},
      {"negative width",
       {.width = -5, .height = 10, .data_bytes = 64},
       "it is -5 x 10 pixels, which is no picture"},
      {"width with the top bit set",
       {.width = INT32_MIN, .height = 2, .data_bytes = 64},
       "it is -2147483648 x 2 pixels, which is no picture"},
      {"top-down",
       {.width = 4, .height = -3, .data_bytes = 36},
       "it is stored top-down (its height is negative), which Allegro 4 cannot read" + resave},
      {"top-down past the limit",
       {.width = 4, .height = -65537, .data_bytes = 64},
       "it is stored top-down (its height is negative), which Allegro 4 cannot read" + resave},
      // Cut short.
      {"empty", {.cut_to = 0}, "it is not a BMP file (it does not begin with \"BM\")" + resave},
      {"cut in the file header", {.cut_to = 10}, "the file ends inside its header, after 10 bytes"},
      {"cut in the info header", {.cut_to = 30}, "the file ends inside its header, after 30 bytes"},
      {"cut after the header",
       {.cut_to = 54},
       "its pixel data would start at byte 54, but the file is only 54 bytes long"},
      {"pixel data one byte short",
       {.cut_to = 54 + 36 - 1},
       "its pixel data is cut short: 4 x 3 pixels at 24 bits per pixel need 36 bytes from byte "
       "54, but the file ends at byte 89"},
      {"last row's padding missing",
       {.width = 5, .height = 2, .bits = 8, .palette = 256, .data_bytes = 8 + 5},
       "its pixel data is cut short: 5 x 2 pixels at 8 bits per pixel need 16 bytes from byte "
       "1078, but the file ends at byte 1091"},
      {"a 640 x 480 header over a 1 x 1 picture's pixels",
       {.width = 640, .height = 480, .data_bytes = 4},
       "its pixel data is cut short: 640 x 480 pixels at 24 bits per pixel need 921600 bytes "
       "from byte 54, but the file ends at byte 58"},
      // Offsets and palettes.
      {"offset past the end",
       {.offset = 100000},
       "its pixel data would start at byte 100000, but the file is only 90 bytes long"},
      {"offset at the 32-bit end",
       {.offset = 0xFFFFFFFF},
       "its pixel data would start at byte 4294967295, but the file is only 90 bytes long"},
      {"offset inside the header",
       {.offset = 20},
       "its pixel data offset, byte 20, lies inside its header"},
      {"palette past the end",
       {.bits = 8, .colours_used = 256, .palette = 16, .cut_to = 54 + 64},
       "its palette of 256 colours runs past the end of the 118-byte file"},
      {"palette into the pixels",
       {.width = 40, .height = 30, .bits = 8, .colours_used = 256, .palette = 16},
       "its palette of 256 colours runs into its pixel data at byte 118"},
      {"no palette at 8 bits",
       {.width = 40, .height = 30, .bits = 8},
       "its palette of 256 colours runs into its pixel data at byte 54"},
      {"palette too big",
       {.bits = 8, .colours_used = 1000, .palette = 256},
       "its palette claims 1000 colours, more than a BMP can have"},
      // Headers and forms Allegro 4 cannot read.
      {"one byte", {.cut_to = 1}, "it is not a BMP file (it does not begin with \"BM\")" + resave},
      {"version 5 header",
       {.header = 124},
       "its version 5 BMP header (124 bytes) is one Allegro 4 cannot read" + resave},
      {"version 4 header",
       {.header = 108},
       "its version 4 BMP header (108 bytes) is one Allegro 4 cannot read" + resave},
      {"OS/2 2.x header",
       {.header = 64},
       "its 64-byte BMP header is one Allegro 4 cannot read" + resave},
      {"2 bits per pixel",
       {.bits = 2, .palette = 4},
       "2 bits per pixel is not a depth Allegro 4 reads" + resave},
      {"0 bits per pixel",
       {.bits = 0, .palette = 1, .data_bytes = 16},
       "0 bits per pixel is not a depth Allegro 4 reads" + resave},
      {"48 bits per pixel",
       {.bits = 48},
       "48 bits per pixel is not a depth Allegro 4 reads" + resave},
      {"JPEG inside",
       {.compression = 4},
       "its compression (type 4) is not one Allegro 4 reads" + resave},
      {"RLE8 at 24 bits",
       {.compression = rle8, .data = {0, 1}},
       "it is RLE8-compressed at 24 bits per pixel, which Allegro 4 reads wrongly" + resave},
      {"RLE4 at 8 bits",
       {.bits = 8, .compression = rle4, .palette = 256, .data = {0, 1}},
       "it is RLE4-compressed at 8 bits per pixel, which Allegro 4 reads wrongly" + resave},
      {"masks with alpha first",
       {.bits = 32, .compression = bit_fields, .masks = {0xFF000000, 0xFF0000, 0xFF00}},
       "its colour masks (red 0xFF000000, green 0xFF0000, blue 0xFF00 at 32 bits per pixel) are "
       "not ones Allegro 4 reads" +
           resave},
      {"16-bit masks at 32 bits",
       {.bits = 32, .compression = bit_fields, .masks = {0xF800, 0x07E0, 0x001F}},
       "its colour masks (red 0xF800, green 0x7E0, blue 0x1F at 32 bits per pixel) are not ones "
       "Allegro 4 reads" +
           resave},
      {"masks at 24 bits",
       {.compression = bit_fields, .masks = {0xFF0000, 0xFF00, 0xFF}},
       "its colour masks (red 0xFF0000, green 0xFF00, blue 0xFF at 24 bits per pixel) are not "
       "ones Allegro 4 reads" +
           resave},
      {"pixels away from the masks",
       {.bits = 16, .compression = bit_fields, .masks = {0xF800, 0x07E0, 0x001F}, .offset = 70},
       "its pixel data starts at byte 70, not at byte 66 after its colour masks where Allegro 4 "
       "reads it" +
           resave},
      {"cut in the masks",
       {.bits = 16, .compression = bit_fields, .masks = {0xF800, 0x07E0, 0x001F}, .cut_to = 60},
       "the file ends inside its header, after 60 bytes"},
      // Runs (4 x 3 pictures, pixel data at byte 62 after a 2-colour palette).
      {"run past the row",
       {.bits = 8, .compression = rle8, .colours_used = 2, .palette = 2, .data = {5, 1, 0, 1}},
       "its compressed pixel data at byte 62 writes outside the 4 x 3 picture" + resave},
      {"a run for the row's padding, as ImageMagick writes",
       {.bits = 8,
        .compression = rle8,
        .colours_used = 2,
        .palette = 2,
        .data = {4, 1, 1, 1, 0, 1}},
       "its compressed pixel data at byte 64 writes outside the 4 x 3 picture" + resave},
      {"move below the picture, then a run",
       {.bits = 8,
        .compression = rle8,
        .colours_used = 2,
        .palette = 2,
        .data = {0, 2, 0, 3, 1, 1, 0, 1}},
       "its compressed pixel data at byte 66 writes outside the 4 x 3 picture" + resave},
      {"move right, then a run past the row",
       {.bits = 8,
        .compression = rle8,
        .colours_used = 2,
        .palette = 2,
        .data = {0, 2, 3, 0, 2, 1, 0, 1}},
       "its compressed pixel data at byte 66 writes outside the 4 x 3 picture" + resave},
      {"line ends past the top, then a run",
       {.bits = 8,
        .compression = rle8,
        .colours_used = 2,
        .palette = 2,
        .data = {0, 2, 0, 2, 0, 0, 1, 1}},
       ""},  // the loader stops on the line after the top one: nothing written there
      {"literal stretch past the row",
       {.bits = 8,
        .compression = rle8,
        .colours_used = 2,
        .palette = 2,
        .data = {0, 5, 1, 1, 1, 1, 1, 0, 0, 1}},
       "its compressed pixel data at byte 62 writes outside the 4 x 3 picture" + resave},
      {"runs without their end",
       {.bits = 8, .compression = rle8, .colours_used = 2, .palette = 2, .data = {4, 1, 0, 0}},
       "its compressed pixel data ends with the file before the picture is complete"},
      {"literal stretch cut short",
       {.bits = 8, .compression = rle8, .colours_used = 2, .palette = 2, .data = {0, 4, 1, 1}},
       "its compressed pixel data ends with the file before the picture is complete"},
      {"move cut short",
       {.bits = 8, .compression = rle8, .colours_used = 2, .palette = 2, .data = {0, 2, 1}},
       "its compressed pixel data ends with the file before the picture is complete"},
      {"4-bit run past the row",
       {.width = 8,
        .height = 2,
        .bits = 4,
        .compression = rle4,
        .colours_used = 2,
        .palette = 2,
        .data = {9, 0x10, 0, 1}},
       "its compressed pixel data at byte 62 writes outside the 8 x 2 picture" + resave},
      {"4-bit literal stretch past the row",
       {.width = 8,
        .height = 2,
        .bits = 4,
        .compression = rle4,
        .colours_used = 2,
        .palette = 2,
        .data = {0, 9, 0x11, 0x11, 0x11, 0x11, 0x10, 0, 0, 1}},
       "its compressed pixel data at byte 62 writes outside the 8 x 2 picture" + resave},
  };
  for (const Case &c : cases) {
    // Every case rewrites the one crafted.bmp, built whole by encode from the case's Bmp.
    const std::string path = scratch.write("crafted.bmp", encode(c.bmp));
    EXPECT_EQ(picture_problem(path), c.reason) << c.name;
  }
}

// Each form the check passes is also loaded, from the very bytes that were checked, and compared
// pixel by pixel with the grid.
TEST_F(PictureCheckTest, EveryFormItPassesLoadsPixelForPixel) {
  struct Case {
    const char *name;
    Bmp bmp;
  };
  // Masks as the bit-fields compression gives them: 5-6-5 and 5-5-5 in 16-bit words, and 8-8-8 in
  // the low three bytes of 32.
  const std::vector<std::uint32_t> masks_565 = {0xF800, 0x07E0, 0x001F};
  const std::vector<std::uint32_t> masks_555 = {0x7C00, 0x03E0, 0x001F};
  const std::vector<std::uint32_t> masks_888 = {0xFF0000, 0x00FF00, 0x0000FF};
  const Case cases[] = {
      {"8 bits, 256-colour palette", {.bits = 8, .palette = 256, .data = grid_rows(8)}},
      {"8 bits, 8 colours used",
       {.bits = 8, .colours_used = 8, .palette = 8, .data = grid_rows(8)}},
      {"24 bits", {.bits = 24, .data = grid_rows(24)}},
      {"32 bits", {.bits = 32, .data = grid_rows(32)}},
      // RGBA pictures as Pillow and ImageMagick save them; the alpha is
      // cleared, and pink stays the mask colour.
      {"32 bits, opaque alpha", {.bits = 32, .data = grid_rows(32, false, 0xFF)}},
      {"32 bits, half alpha", {.bits = 32, .data = grid_rows(32, false, 0x80)}},
      {"OS/2 header, 32 bits, opaque alpha",
       {.header = os2_header, .bits = 32, .data = grid_rows(32, false, 0xFF)}},
      {"16 bits", {.bits = 16, .data = grid_rows(16)}},
      {"4 bits", {.bits = 4, .palette = 16, .data = grid_rows(4)}},
      {"1 bit", {.bits = 1, .palette = 2, .data = grid_rows(1)}},
      {"OS/2 header, 24 bits", {.header = os2_header, .bits = 24, .data = grid_rows(24)}},
      {"OS/2 header, 8 bits",
       {.header = os2_header, .bits = 8, .palette = 256, .data = grid_rows(8)}},
      {"5-6-5 masks",
       {.bits = 16, .compression = bit_fields, .masks = masks_565, .data = grid_rows(16, true)}},
      {"5-5-5 masks",
       {.bits = 16, .compression = bit_fields, .masks = masks_555, .data = grid_rows(16)}},
      {"8-8-8 masks",
       {.bits = 32, .compression = bit_fields, .masks = masks_888, .data = grid_rows(32)}},
      {"8-8-8 masks, opaque alpha",
       {.bits = 32,
        .compression = bit_fields,
        .masks = masks_888,
        .data = grid_rows(32, false, 0xFF)}},
      {"RLE8", {.bits = 8, .compression = rle8, .palette = 256, .data = grid_runs(false)}},
      {"RLE4", {.bits = 4, .compression = rle4, .palette = 16, .data = grid_runs(true)}},
  };
  for (const Case &c : cases) {
    Bmp bmp = c.bmp;
    // The size is set here for every case, so the cases name only depth and form, and grid_rows
    // and grid_runs fill the 5 x 3 grid.
    bmp.width = grid_w;
    bmp.height = grid_h;
    const Bytes file = encode(bmp);
    // The check and the loader take the same Bytes, so what passes is exactly what gets loaded.
    ASSERT_EQ(picture_problem(file), "") << c.name;
    std::string problem;
    // On a null result, problem holds the loader's reason, which is printed with the failure.
    BITMAP *loaded = load_picture_bytes(file, &problem);
    ASSERT_NE(loaded, nullptr) << c.name << ": " << problem;
    ASSERT_EQ(loaded->w, grid_w) << c.name;
    ASSERT_EQ(loaded->h, grid_h) << c.name;
    // This must follow grid_rows' rule, two colours at 1 bit, or the expected colours would differ
    // from those written.
    const int colours = bmp.bits == 1 ? 2 : 8;
    // y = 0 is the top row, which the data hold last, so a loader that kept the stored order fails
    // here.
    for (int y = 0; y < grid_h; ++y)
      for (int x = 0; x < grid_w; ++x)
        EXPECT_EQ(getpixel(loaded, x, y), colour_of_index(grid_index(x, y, colours)))
            << c.name << " at " << x << "," << y;
    destroy_bitmap(loaded);
  }
}

TEST_F(PictureCheckTest, PassesPicturesSavedByAllegroUpToTheScreenSize) {
  struct Size {
    int w, h;
  };
  // Sizes from a single pixel through one full row and one full column to the whole screen.
  for (const Size size : {Size{1, 1}, Size{3, 2}, Size{640, 480}, Size{640, 1}, Size{1, 480}})
    for (int depth : {8, 24, 32}) {
      // save_bitmap writes 8-bit pictures as 8 bits and all others as 24.
      BITMAP *picture = create_bitmap_ex(depth, size.w, size.h);
      // An 8-bit picture takes palette index 5; the others take the colour built at their own
      // depth.
      clear_to_color(picture, depth == 8 ? 5 : makecol_depth(depth, 10, 20, 30));
      const std::string path = scratch.path() + "/saved.bmp";
      // save_bitmap returns 0 when the file was written.
      ASSERT_EQ(save_bitmap(path.c_str(), picture, default_palette), 0);
      EXPECT_EQ(picture_problem(path), "") << depth << " bits, " << size.w << " x " << size.h;
      destroy_bitmap(picture);
    }
}

TEST_F(PictureCheckTest, PassesWrittenPicturesAtTheScreenSize) {
  // 32-bit pictures, which Allegro does not write, and the other depths, at
  // exactly the limit.
  for (int bits : {1, 4, 8, 16, 24, 32}) {
    // At the largest width and height, with a full palette at the packed depths: 1 << bits gives
    // 2, 16 and 256 entries.
    const Bmp bmp{.width = largest_picture_width,
                  .height = largest_picture_height,
                  .bits = static_cast<std::uint16_t>(bits),
                  .palette = bits <= 8 ? 1 << bits : 0};
    const std::string path = scratch.write("limit.bmp", encode(bmp));
    EXPECT_EQ(picture_problem(path), "") << bits << " bits";
  }
}

TEST_F(PictureCheckTest, PassesTheGamesOwnPictures) {
  int checked = 0;
  for (const auto &entry : std::filesystem::directory_iterator(POLARITY_SOURCE_DIR "/media")) {
    // Only .bmp files are checked; anything else in the folder is skipped.
    if (entry.path().extension() != ".bmp") continue;
    EXPECT_EQ(picture_problem(entry.path().string()), "") << entry.path();
    ++checked;
  }
  // The count pins the number of pictures in media, so a file that goes missing or is renamed
  // fails the test instead of quietly lowering the count.
  EXPECT_EQ(checked, 18);
}

TEST_F(PictureCheckTest, FilesThatAreNoBmpAreRefused) {
  // The reason for a missing file carries the system's message for the failed open.
  EXPECT_EQ(picture_problem(scratch.path() + "/none.bmp"),
            "it cannot be opened: No such file or directory");
  // Bytes that begin with the PNG signature instead of BM, under a .bmp name: the name alone does
  // not pass the check.
  const Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
  EXPECT_EQ(picture_problem(scratch.write("png.bmp", png)),
            "it is not a BMP file (it does not begin with \"BM\")" + resave);
}

TEST_F(PictureCheckTest, FilesThatCannotBeReadWholeAreRefusedWithTheReason) {
  // A picture that passes, followed by bytes the check does not look at.
  Bytes at_most = encode({});
  // at_most is exactly largest_picture_file bytes long; over is one byte past it.
  at_most.resize(largest_picture_file);
  Bytes over = at_most;
  over.push_back(0);
  // A folder named like a picture: its reason is the read failure, not an open failure.
  std::filesystem::create_directory(scratch.path() + "/folder.bmp");
  struct Case {
    const char *name;
    std::string path;
    std::string reason;
  };
  const Case cases[] = {
      {"a folder", scratch.path() + "/folder.bmp", "it cannot be read: Is a directory"},
      {"one byte over the most", scratch.write("over.bmp", over),
       "the file is larger than 16 MiB, more than any picture of at most 640 x 480 pixels needs"},
      {"the most", scratch.write("at_most.bmp", at_most), ""},
  };
  for (const Case &c : cases) {
    Bytes bytes;
    // read_picture_file and picture_problem must give the same reason for each case, including the
    // empty one for the largest allowed file.
    EXPECT_EQ(read_picture_file(c.path, &bytes), c.reason) << c.name;
    EXPECT_EQ(picture_problem(c.path), c.reason) << c.name;
  }
}

// Allegro's loader reads the alpha byte of an uncompressed 32-bit pixel as a
// signed char and shifts it: it must only ever see zeros there.
TEST_F(PictureCheckTest, AlphaIsClearedInUncompressed32BitPicturesOnly) {
  const std::vector<std::uint32_t> masks_888 = {0xFF0000, 0x00FF00, 0x0000FF};
  struct Case {
    const char *name;
    Bmp bmp;
    bool cleared;
  };
  const Case cases[] = {
      {"32 bits", {.bits = 32}, true},
      {"OS/2 header, 32 bits", {.header = os2_header, .bits = 32}, true},
      {"32 bits with 8-8-8 masks",
       {.bits = 32, .compression = bit_fields, .masks = masks_888},
       false},
      {"24 bits", {.bits = 24}, false},
      {"8 bits", {.bits = 8, .palette = 256}, false},
  };
  for (const Case &c : cases) {
    Bmp bmp = c.bmp;
    // Every byte of pixel data is 0xFF, so every alpha byte starts out set.
    bmp.data.assign(row_bytes(bmp.width, bmp.bits) * bmp.height, 0xFF);
    Bytes file = encode(bmp);
    // The pixel data end the encoded file, so they start at the file size less the data size.
    const std::size_t pixels_at = file.size() - bmp.data.size();
    const Bytes trailing = {0xFF, 0xFF, 0xFF, 0xFF};
    // Four 0xFF bytes after the pixels must stay as they are: only the picture's own alpha bytes
    // are cleared.
    file.insert(file.end(), trailing.begin(), trailing.end());
    ASSERT_EQ(picture_problem(file), "") << c.name;

    Bytes expected = file;
    // Only the uncompressed 32-bit cases expect a change: the fourth byte of each pixel, from
    // pixels_at + 3 in steps of 4. For the default 4 x 3 picture that is 12 bytes, the last at
    // pixels_at + 47.
    if (c.cleared)
      for (std::size_t i = pixels_at + 3; i < pixels_at + bmp.data.size(); i += 4) expected[i] = 0;
    // clear_alpha changes the bytes in place; the 8-8-8 masks case stays untouched even though it
    // is 32-bit.
    clear_alpha(file);
    EXPECT_EQ(file, expected) << c.name;
  }
}

// The bytes read once are the ones loaded: after the file on disk is replaced with an oversized
// header, loading the held bytes still gives the grid.
TEST_F(PictureCheckTest, APictureSwappedAfterItWasReadIsTheOneLoaded) {
  const std::string path = scratch.write(
      "swapped.bmp", encode({.width = grid_w, .height = grid_h, .data = grid_rows(24)}));
  Bytes bytes;
  ASSERT_EQ(read_picture_file(path, &bytes), "");
  write_file(path, encode({.width = 65536, .height = 65537, .data_bytes = 64}));
  // The path now fails the check, which shows the swap took effect.
  ASSERT_NE(picture_problem(path), "");

  std::string problem;
  BITMAP *loaded = load_picture_bytes(bytes, &problem);
  ASSERT_NE(loaded, nullptr) << problem;
  ASSERT_EQ(loaded->w, grid_w);
  ASSERT_EQ(loaded->h, grid_h);
  for (int y = 0; y < grid_h; ++y)
    for (int x = 0; x < grid_w; ++x)
      EXPECT_EQ(getpixel(loaded, x, y), colour_of_index(grid_index(x, y, 8))) << x << "," << y;
  destroy_bitmap(loaded);
}

// load_pictures refuses the bad picture with one line and leaves the others
// as they were: those before it loaded, it and those after it not.
TEST_F(PictureCheckTest, LoadPicturesStopsAtTheRefusedFileWithOneLine) {
  // No picture is loaded yet when the test starts.
  ASSERT_EQ(bg, nullptr);
  const std::string media = scratch.path() + "/media";
  std::filesystem::create_directory(media);
  // Every media file is copied first; ball1.bmp is then overwritten with a picture whose size is
  // refused.
  for (const auto &entry : std::filesystem::directory_iterator(POLARITY_SOURCE_DIR "/media"))
    std::filesystem::copy_file(entry.path(), media + "/" + entry.path().filename().string());
  scratch.write("media/ball1.bmp", encode({.width = 65536, .height = 65537, .data_bytes = 64}));

  const std::filesystem::path was = std::filesystem::current_path();
  // load_pictures reads relative media/ paths, as its error line shows, so the working folder is
  // switched to the scratch folder and put back at once, before any check runs.
  std::filesystem::current_path(scratch.path());
  std::string error;
  const bool loaded = load_pictures(&error);
  std::filesystem::current_path(was);

  EXPECT_FALSE(loaded);
  EXPECT_EQ(error,
            "polarity: cannot read picture media/ball1.bmp: it is 65536 x 65537 pixels, larger "
            "than the 640 x 480 screen: make it at most that size");
  // magnet[1] comes before ball1.bmp in the load order, and bnana comes after it.
  EXPECT_NE(magnet[1], nullptr);
  EXPECT_EQ(ball[0], nullptr);
  EXPECT_EQ(bnana, nullptr);
  // Frees what load_pictures had loaded before it stopped.
  destroy_pictures();
}

}  // namespace

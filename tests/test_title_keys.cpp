// The title names the keys as they are set: the lines of moved keys are
// covered and drawn anew in the game's font, and with the design's keys the
// picture is left bit for bit.
#include "game_fixture.h"
#include "settings/settings.h"
#include "title/title_keys.h"

#include <algorithm>
#include <random>

namespace {

class TitleKeysTest : public GameTest {
 protected:
  void SetUp() override {
    GameTest::SetUp();
    picture = create_bitmap_ex(32, shipped_title_w, shipped_title_h);
    std::mt19937 gen(9);
    for (int y = 0; y < picture->h; ++y)
      for (int x = 0; x < picture->w; ++x) putpixel(picture, x, y, gen() & 0xFFFFFF);
    before = create_bitmap_ex(32, shipped_title_w, shipped_title_h);
    blit(picture, before, 0, 0, 0, 0, picture->w, picture->h);
  }
  void TearDown() override {
    destroy_bitmap(picture);
    destroy_bitmap(before);
    GameTest::TearDown();
  }
  // Rows of the picture with a pixel changed by name_keys_on_title.
  std::vector<int> changed_rows() const {
    std::vector<int> rows;
    for (int y = 0; y < picture->h; ++y)
      for (int x = 0; x < picture->w; ++x)
        if (getpixel(picture, x, y) != getpixel(before, x, y)) {
          rows.push_back(y);
          break;
        }
    return rows;
  }
  BITMAP *picture = nullptr;
  BITMAP *before = nullptr;
};

TEST_F(TitleKeysTest, EachLineNamesItsKeysAsSet) {
  EXPECT_EQ(title_key_text(TitleLine::player1), "LEFT / RIGHT");
  EXPECT_EQ(title_key_text(TitleLine::player2), "A / D");
  EXPECT_EQ(title_key_text(TitleLine::start), "ENTER to start");
  EXPECT_EQ(title_key_text(TitleLine::quit), "ESC to quit");
  settings.keys[control_p1_up_left] = KEY_RIGHT;
  settings.keys[control_p1_down_right] = KEY_LEFT;
  settings.keys[control_p2_down_right] = KEY_S;
  settings.keys[control_start] = KEY_SPACE;
  settings.keys[control_quit] = KEY_Q;
  EXPECT_EQ(title_key_text(TitleLine::player1), "RIGHT / LEFT");
  EXPECT_EQ(title_key_text(TitleLine::player2), "A / S");
  EXPECT_EQ(title_key_text(TitleLine::start), "SPACE to start");
  EXPECT_EQ(title_key_text(TitleLine::quit), "Q to quit");
  for (int i = 0; i < title_line_count; ++i) {
    const TitleLine line = static_cast<TitleLine>(i);
    EXPECT_NE(title_key_text(line), design_title_key_text(line));
  }
}

TEST_F(TitleKeysTest, TheDesignsKeysLeaveThePictureAsItIs) {
  name_keys_on_title(picture);
  EXPECT_TRUE(changed_rows().empty());
}

// Each moved line changes its own band and nothing else; the first
// player's keys are drawn in the 8 x 8 font at twice its size from where
// "LEFT / RIGHT" began, the rest of the band covered with the mask colour.
TEST_F(TitleKeysTest, OnlyTheLinesOfMovedKeysAreDrawnAnew) {
  struct Case {
    Control control;
    int key;
    int first_row, last_row;  // the line's band on the shipped title
  };
  const Case cases[] = {
      {control_p1_down_right, KEY_S, 138, 158},
      {control_p2_up_left, KEY_W, 188, 208},
      {control_start, KEY_SPACE, 229, 260},
      {control_quit, KEY_Q, 271, 292},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.first_row);
    settings = Settings{};
    blit(before, picture, 0, 0, 0, 0, picture->w, picture->h);
    settings.keys[c.control] = c.key;
    name_keys_on_title(picture);
    const std::vector<int> rows = changed_rows();
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows.front(), c.first_row);
    EXPECT_EQ(rows.back(), c.last_row);
  }
}

TEST_F(TitleKeysTest, TheSwappedNamesAreTheFontsLettersInTheLinesColour) {
  settings.keys[control_p1_up_left] = KEY_RIGHT;
  settings.keys[control_p1_down_right] = KEY_LEFT;
  name_keys_on_title(picture);
  const std::string text = "RIGHT / LEFT";
  constexpr int left = 252, top = 140, scale = 2;
  BITMAP *glyphs = create_bitmap_ex(8, text_length(font, text.c_str()), text_height(font));
  clear_bitmap(glyphs);
  textout_ex(glyphs, font, text.c_str(), 0, 0, 1, -1);
  // The first player's orange runs from (255, 200, 120) to (255, 120, 30):
  // no rim, shadow or mask pixel is that colour.
  auto orange = [&](int x, int y) {
    const int c = getpixel(picture, x, y);
    return getr32(c) == 255 && getg32(c) >= 120 && getb32(c) <= 120;
  };
  for (int y = top - 2; y < top + glyphs->h * scale + 2; ++y)
    for (int x = left - 2; x < shipped_title_w; ++x) {
      const int gx = (x - left) / scale, gy = (y - top) / scale;
      const bool letter = x >= left && y >= top && gx < glyphs->w && gy < glyphs->h &&
                          getpixel(glyphs, gx, gy) != 0;
      ASSERT_EQ(orange(x, y), letter) << x << "," << y;
    }
  // Past the text, the old "LEFT / RIGHT" is gone: mask colour only.
  const int beyond = left + glyphs->w * scale + scale;
  for (int x = beyond; x < shipped_title_w; ++x)
    EXPECT_EQ(getpixel(picture, x, top + 4), bitmap_mask_color(picture)) << x;
  destroy_bitmap(glyphs);
}

TEST_F(TitleKeysTest, LongNamesFitAndATitleOfAnotherSizeIsLeftAlone) {
  settings.keys[control_p1_up_left] = KEY_ENTER_PAD;
  settings.keys[control_p1_down_right] = KEY_BACKSPACE;
  name_keys_on_title(picture);
  // "ENTER_PAD / BACKSPACE" is 21 letters: at 2 x 2 it would run off the
  // picture, so it is drawn at 1 x 1, within the band.
  const std::vector<int> rows = changed_rows();
  ASSERT_FALSE(rows.empty());
  EXPECT_GE(rows.front(), 138);
  EXPECT_LE(rows.back(), 158);

  BITMAP *other = create_bitmap_ex(32, shipped_title_w + 1, shipped_title_h);
  clear_to_color(other, 0x123456);
  name_keys_on_title(other);
  for (int y = 0; y < other->h; ++y)
    for (int x = 0; x < other->w; ++x) ASSERT_EQ(getpixel(other, x, y), 0x123456);
  destroy_bitmap(other);
}

// Every letter of a moved line is drawn whole on the picture, at the
// largest scale up to the line's own at which the text fits between where
// the keys begin and the picture's right edge: none runs off it.
TEST_F(TitleKeysTest, EveryLetterOfALongNameIsDrawnWholeWithinThePicture) {
  struct Case {
    const char *what;
    Control up_left, down_right;
    int up_left_key, down_right_key;
    TitleLine line;
  };
  const Case cases[] = {
      {"first player, long names", control_p1_up_left, control_p1_down_right, KEY_ENTER_PAD,
       KEY_BACKSPACE, TitleLine::player1},
      {"second player, long names", control_p2_up_left, control_p2_down_right, KEY_BACKSLASH2,
       KEY_CAPSLOCK, TitleLine::player2},
      {"second player, short names", control_p2_up_left, control_p2_down_right, KEY_W, KEY_S,
       TitleLine::player2},
  };
  constexpr int keys_left = 252, line_scale = 2;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    settings = Settings{};
    blit(before, picture, 0, 0, 0, 0, picture->w, picture->h);
    settings.keys[c.up_left] = c.up_left_key;
    settings.keys[c.down_right] = c.down_right_key;
    const std::string text = title_key_text(c.line);
    const int width = text_length(font, text.c_str());
    const int scale = width * line_scale <= shipped_title_w - keys_left ? line_scale : 1;
    BITMAP *glyphs = create_bitmap_ex(8, width, text_height(font));
    clear_bitmap(glyphs);
    textout_ex(glyphs, font, text.c_str(), 0, 0, 1, -1);
    long glyph_pixels = 0;
    for (int y = 0; y < glyphs->h; ++y)
      for (int x = 0; x < glyphs->w; ++x) glyph_pixels += getpixel(glyphs, x, y) != 0;
    destroy_bitmap(glyphs);

    name_keys_on_title(picture);
    // What changed is the cover (mask colour), the letters' rim and
    // shadow, and the letters themselves in the line's colours.
    const int mask = bitmap_mask_color(picture);
    const int rim = makecol32(28, 10, 30), shadow = makecol32(6, 4, 26);
    long letter_pixels = 0;
    int rightmost = -1;
    for (int y = 0; y < picture->h; ++y)
      for (int x = 0; x < picture->w; ++x) {
        const int now = getpixel(picture, x, y);
        if (now == getpixel(before, x, y) || now == mask) continue;
        rightmost = std::max(rightmost, x);
        letter_pixels += now != rim && now != shadow;
      }
    EXPECT_EQ(letter_pixels, glyph_pixels * scale * scale) << text << " at " << scale;
    EXPECT_LT(rightmost, shipped_title_w - 1) << text << " runs off the right edge";
  }
}

}  // namespace

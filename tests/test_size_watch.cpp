// Following a window the player resized: a new size is followed within a
// third of a second of frames once it stays, a drag in progress is not
// chased through each size it passes, and a size the screen already has,
// or one too small for the field, is never set again.
#include "display/size_watch.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

constexpr int field_w = 640, field_h = 480;
// A third of a second at 60 frames a second: a resize followed later than
// this feels late.
constexpr int latest_follow_frames = 20;

struct Size {
  int w, h;
};

// Runs frames with the window at size_at(frame), the screen shown at
// *shown (set anew to the window's size when followed); returns the frames
// at which it was followed.
template <typename SizeAt>
std::vector<int> follow(SizeWatch &watch, int frames, SizeAt size_at, Size *shown) {
  std::vector<int> followed;
  for (int frame = 0; frame < frames; ++frame) {
    if (!watch.look_due()) continue;
    const Size now = size_at(frame);
    if (watch.settled(now.w, now.h, shown->w, shown->h, field_w, field_h)) {
      followed.push_back(frame);
      *shown = now;
    }
  }
  return followed;
}

TEST(SizeWatchTest, ANewSizeIsFollowedOnceWithinAThirdOfASecond) {
  // The resize falls at each frame of a look's round, in turn.
  for (int resized_at = 100; resized_at < 112; ++resized_at) {
    SCOPED_TRACE(resized_at);
    SizeWatch watch;
    Size shown{field_w, field_h};
    const std::vector<int> followed = follow(
        watch, 400,
        [&](int frame) {
          return frame < resized_at ? Size{field_w, field_h} : Size{1500, 1000};
        },
        &shown);
    ASSERT_EQ(followed.size(), 1u);
    EXPECT_GE(followed[0], resized_at);
    EXPECT_LE(followed[0] - resized_at, latest_follow_frames) << "followed late";
    EXPECT_EQ(shown.w, 1500);
  }
}

TEST(SizeWatchTest, ADragIsFollowedOnlyWhereItStops) {
  SizeWatch watch;
  Size shown{field_w, field_h};
  // The edge moves by a few pixels every frame for two seconds, then stays.
  const std::vector<int> followed = follow(
      watch, 300,
      [](int frame) {
        const int moved = frame < 120 ? frame : 120;
        return Size{field_w + 3 * moved, field_h + 2 * moved};
      },
      &shown);
  ASSERT_EQ(followed.size(), 1u);
  EXPECT_GE(followed[0], 120);
  EXPECT_LE(followed[0] - 120, latest_follow_frames);
  EXPECT_EQ(shown.w, field_w + 360);
  EXPECT_EQ(shown.h, field_h + 240);
}

TEST(SizeWatchTest, TheShownSizeOrOneTooSmallIsNeverSetAgain) {
  for (const Size window : {Size{field_w, field_h}, Size{field_w - 1, 900}, Size{900, 10}}) {
    SCOPED_TRACE(testing::Message() << window.w << " x " << window.h);
    SizeWatch watch;
    Size shown{field_w, field_h};
    EXPECT_TRUE(follow(
                    watch, 600, [&](int) { return window; }, &shown)
                    .empty());
  }
}

}  // namespace

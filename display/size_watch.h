// Following a window the player resizes: its size is looked at every few
// frames, and a new size is followed once it has stayed for a few looks (a
// drag of the window's edge passes through many sizes). The counting
// alone; the caller reads the size and sets the mode.
#pragma once

// Frames between two looks at the window's size, and the looks a new size
// must stay for before it is followed.
constexpr int frames_per_size_look = 6;
constexpr int steady_size_looks = 2;

class SizeWatch {
 public:
  // Called once a frame: true when the size is to be looked at now.
  bool look_due();
  // A look found the window w x h while the screen shown is shown_w x
  // shown_h: true when the window is to be set anew at w x h. A size
  // smaller than least_w x least_h is never followed.
  bool settled(int w, int h, int shown_w, int shown_h, int least_w, int least_h);

 private:
  int frames_to_look_ = frames_per_size_look;
  int last_w_ = 0, last_h_ = 0;
  int looks_at_last_ = 0;
};

// Process-wide game state: the counters, flags, tables and pictures that
// every subsystem reads and writes directly. Defined in state.cpp.
#pragma once

#include <allegro.h>

#include <atomic>

// A floating ball. Position is the centre of its picture, in screen pixels;
// velocity in pixels per tick.
struct Ball {
  float x, y;
  float vx, vy;
  float spin;  // banana rotation in Allegro angle units; grows for ever
};

// A player's magnet. Same units as Ball.
struct Player {
  float x, y;
  float vx, vy;
  bool near;  // some active ball came within 49 pixels this tick
};

// The playing field, in pixels: the size of buffer and of everything the
// game places in it, whatever the size of the screen it is shown on.
constexpr int field_width = 640, field_height = 480;

constexpr int max_balls = 300;  // size of the ball table
constexpr int player_count = 2;
constexpr int digit_count = 10;

// Written by the timer thread as well as the main thread.
extern std::atomic<int> speed_count;  // ticks waiting; +1 at 60 Hz, -1 per tick run
extern std::atomic<int> frame_count;  // play frames this second; reset at 1 Hz
extern std::atomic<int> seconds;      // the game's beat; +1 at 1 Hz and on brain flashes

extern int white;  // makecol(255, 255, 255), set by initialize

extern bool quit;        // ESC: the program is to end
extern bool running;     // in the play phase
extern bool evil_balls;  // polarity: balls chase the magnets and cost score
extern bool bnanas;      // balls are drawn as spinning bananas

extern int day;         // current day, 1 and up in play; 0 after a game over
extern int ball_count;  // active entries of b
extern int score;       // shared score

extern float time_is_money;   // pace factor: players' spring and pull, pole change test
extern float time_is_kameli;  // strength factor: thrust and magnet force

extern Ball b[max_balls];
extern Player p[player_count];

// Pictures, created by initialize and destroyed by shutdown.
extern BITMAP *buffer;  // back buffer, field_width x field_height, never cleared in play
extern BITMAP *title;
extern BITMAP *bg;  // the brain
extern BITMAP *magnet[player_count];
extern BITMAP *ball[2];  // [0] evil (and the catch box), [1] good
extern BITMAP *bnana;
extern BITMAP *number[digit_count];
extern BITMAP *day_bmp;

// Top-left corner that centres a picture of size w x h on (x, y).
inline int centred_left(double x, int w) { return static_cast<int>(x - w * 0.5); }
inline int centred_top(double y, int h) { return static_cast<int>(y - h * 0.5); }

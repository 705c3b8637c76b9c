// The rules' process-wide state: the counters, flags, factors and the two
// tables that every rule reads and writes directly. Defined in state.cpp;
// listed for snapshots and checksums in rules_state.h.
#pragma once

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

// Main thread only; atomic as the snapshot's list reads them so.
extern std::atomic<int> frame_count;  // play frames this second; reset at each beat
extern std::atomic<int> seconds;      // the game's beat; +1 at 1 Hz and on brain flashes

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

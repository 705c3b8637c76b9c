// The network line: in a network game F3 shows or hides one line at the
// picture's bottom edge, in the game's font, that tells how the connection
// is doing: the round trip, the input delay, how many ticks this machine
// runs ahead of the other, how many ticks it played again in the last
// second (its rollbacks), and the share of packets lost. The shell draws
// it over a copy of the frame: the game's picture, the replays and the
// screenshots never hold it. settings.network_line remembers the choice in
// the settings file.
#pragma once

#include "netplay/link.h"
#include "rollback/rollback.h"

#include <allegro.h>

#include <string>

constexpr int network_line_key = KEY_F3;

// What the line tells.
struct NetworkFigures {
  int round_trip_ms = 0;
  int input_delay = 0;   // ticks between a key and the tick it steers
  int ticks_ahead = 0;   // this machine's lead over the other, in ticks
  int played_again = 0;  // ticks played again in the last second
  int lost_percent = 0;  // packets lost on the way
};

// "round trip 120 ms  delay 2  ahead 1  played again 14/s  lost 3%".
std::string network_line_text(const NetworkFigures &figures);

// Takes the figures once a step of the network game: the ticks played
// again are counted over the last steps_per_second steps.
class NetworkMeter {
 public:
  static constexpr int steps_per_second = 60;
  // After a step: session is null before the game's start.
  void note(const RollbackSession *session, const Link &link);
  const NetworkFigures &figures() const { return figures_; }

 private:
  NetworkFigures figures_;
  long again_[steps_per_second] = {};  // ticks played again so far, by step
  long steps_ = 0;
};

// F3 pressed since the last look turns settings.network_line over. Called
// by the network game once a frame.
void take_network_line_key();

// The line to draw over the frames from now on ("" for none), shown while
// settings.network_line is set. Main thread.
void set_network_line(const std::string &line);

// Draws the line set, when settings.network_line is set, at the bottom
// edge of picture (a copy of the frame). The network game's
// buffer_overlay.
void draw_network_line(BITMAP *picture);

// The command line: what a player or a packager may ask of the program
// before it opens a display.
#pragma once

#include <string>

// What the program is asked to do.
enum class Action {
  play,     // the game (the default)
  help,     // print the usage and exit
  version,  // print the version and exit
  keys,     // print the controls as they are set and exit
  replay,   // watch a recorded game
  check,    // check a recorded game without a display and exit
};

// The largest --scale taken: a 640 x 480 picture at 16 is 10240 x 7680.
constexpr int largest_scale = 16;

struct CommandLine {
  Action action = Action::play;
  bool window = false;      // --window
  bool fullscreen = false;  // --fullscreen
  int scale = 0;            // --scale N; 0 when not given
  bool partner = false;     // --partner: one player and the partner chosen
  std::string record;       // --record FILE; "" when not given
  std::string replay;       // --replay FILE; "" when not given
};

// Reads argv[1 ... argc-1] into *line. Returns "" when every argument makes
// sense, else one line (no newline) naming the first that does not. Called
// by main before anything else.
std::string parse_command_line(int argc, const char *const *argv, CommandLine *line);

// The usage, several lines ending in a newline: printed by --help on stdout
// and after a wrong argument on stderr.
const char *usage_text();

// "polarity 1.0", without a newline. Printed by --version.
const char *version_text();

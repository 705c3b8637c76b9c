// The command line: what a player or a packager may ask of the program
// before it opens a display.
#pragma once

#include "meeting/meeting.h"
#include "rollback/rollback.h"
#include "settings/settings.h"

#include <string>
#include <string_view>

// What the program is asked to do.
enum class Action {
  play,     // the game (the default)
  help,     // print the usage and exit
  version,  // print the version and exit
  keys,     // print the controls as they are set and exit
  replay,   // watch a recorded game
  check,    // check a recorded game without a display and exit
};

// Online play: which end of the connection this machine is.
enum class NetRole {
  none,  // local play at one keyboard
  host,  // --host [PORT]: wait for the other player
  join,  // --join HOST[:PORT] --code CODE, --join CODE or --lan: connect to a host
};

// The UDP port a host listens on when --host names none.
constexpr int default_net_port = 7766;
// Bounds of the online options (those of --input-delay are the rollback's).
constexpr int largest_net_lag = 2000;     // ms
constexpr int largest_net_jitter = 1000;  // ms
constexpr int largest_net_loss = 100;     // percent

struct CommandLine {
  Action action = Action::play;
  bool window = false;      // --window
  bool fullscreen = false;  // --fullscreen
  int scale = 0;            // --scale N; 0 when not given
  bool partner = false;     // --partner: one player and the partner chosen
  // --reduced-flashing 1, --full-flashing -1, for this run; 0 when not given.
  int flashing = 0;
  std::string record;  // --record FILE; "" when not given
  std::string replay;  // --replay FILE; "" when not given

  NetRole net = NetRole::none;
  int port = default_net_port;            // --host PORT, or the PORT of --join HOST:PORT
  std::string join_host;                  // HOST of --join, without brackets
  std::string code;                       // --code CODE, upper case; "" when not given
  int input_delay = default_input_delay;  // --input-delay TICKS, 0 to max_input_delay
  // --input-delay given: the delay stays as given; else it adapts to the
  // network from default_input_delay.
  bool input_delay_given = false;
  int net_lag = 0;     // --net-lag MS
  int net_jitter = 0;  // --net-jitter MS
  int net_loss = 0;    // --net-loss PERCENT
  // --join CODE alone: meet the host at the rendezvous, not at an address.
  bool by_code = false;
  // --lan: a joiner that lists the games hosted on this network to join one.
  bool lan = false;
  // --rendezvous, --stun, --turn; those not given are filled from the
  // settings file by main.
  MeetingServers servers;
  bool rendezvous_given = false, stun_given = false, turn_given = false;
};

// Splits "HOST", "HOST:PORT", "[V6]" or "[V6]:PORT" (a bare IPv6 address
// takes no port) into *host and *port (left as it is when none is given).
// Returns "" or what is wrong, as one line. Used by --join.
std::string parse_host_and_port(std::string_view text, std::string *host, int *port);

// Reads argv[1 ... argc-1] into *line. Returns "" when every argument makes
// sense, else one line (no newline) naming the first that does not. Called
// by main before anything else.
std::string parse_command_line(int argc, const char *const *argv, CommandLine *line);

// The usage, several lines ending in a newline: printed by --help on stdout
// and after a wrong argument on stderr.
const char *usage_text();

// "polarity 1.0", without a newline. Printed by --version.
const char *version_text();

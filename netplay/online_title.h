// Online play's title screen: the title as at one keyboard, with the
// connection's state in words over it, until either player starts a game;
// then the network game, and back. main calls run_online in place of
// run_game for --host and --join.
#pragma once

#include "command_line/command_line.h"
#include "netplay/enet_link.h"

#include <string>
#include <vector>

// What the online title screen tells.
struct TitleView {
  bool host = true;
  int port = 0;                        // host: the port listened on
  std::string target;                  // joiner: "HOST:PORT" as typed
  std::string code;                    // the host's code, or the one typed
  bool by_code = false;                // joiner: met at the rendezvous by the code alone
  std::string meeting;                 // where meeting by the code stands, "" for no meeting
  std::vector<std::string> addresses;  // host: this machine's addresses
  LinkState state = LinkState::waiting;
  int round_trip_ms = 0;
  bool start_asked = false;         // joiner: start pressed, the host not yet started
  std::string notice;               // the latest refusal or loss, "" for none
  std::string start_key, quit_key;  // the keys' names as set, "" for none
};

// The lines drawn over the title, top to bottom, such as "Connected, round
// trip 12 ms" and "You steer the first magnet".
std::vector<std::string> title_lines(const TitleView &view);

// Exit status of a joiner turned away or never answered.
constexpr int status_not_joined = 1;

// Sets up the link the command line asks for and runs the online title
// screen and the games until ESC, a stop request, or, for a joiner, a
// refusal or a lost host. Lines about refusals and losses go to stderr as
// well. Returns the exit status: 0 (also for a joiner whose host left), or
// status_not_joined after one line on stderr when the link cannot be made
// or a joiner is refused or never answered. Called by main after
// initialize.
int run_online(const CommandLine &line);

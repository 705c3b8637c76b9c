// Meeting the other machine by a code alone: both post their ICE
// candidates, sealed, at a rendezvous (an MQTT broker), then ICE (libnice)
// finds a way through: the local addresses, a hole punched through both
// routers with the public addresses STUN tells, or a TURN relay. The game's
// ENet link then talks through a UDP socket on loopback that this carries
// to and from the chosen way, so ENet itself stays as it is. All of it runs
// in a thread of its own; the game only reads its state.
#pragma once

#include <memory>
#include <string>

// The servers a meeting uses. An empty host: none of that kind.
struct MeetingServers {
  std::string rendezvous;  // MQTT broker
  int rendezvous_port = 1883;
  std::string stun;  // STUN server, for the public address
  int stun_port = 3478;
  std::string turn;  // TURN server, the relay of last resort
  int turn_port = 3478;
  std::string turn_user, turn_password;
};

// The ports of the servers when none is named.
constexpr int default_rendezvous_port = 1883;
constexpr int default_stun_port = 3478;

// Reads "HOST", "HOST:PORT", "[V6]:PORT" into *host, *port (left as it is
// when none is given); for a TURN server "USER:PASSWORD@HOST[:PORT]" with
// user and password. Returns "" or what is wrong, as one line. Used by the
// options and the settings file.
std::string parse_server(const std::string &text, std::string *host, int *port);
std::string parse_turn_server(const std::string &text, MeetingServers *servers);

// Where a meeting stands.
enum class MeetingState {
  meeting,  // at the rendezvous, or trying the ways through
  met,      // a way through was found: the game's link may start
  failed,   // given up (the reason in the notices); for a joiner
};

// The way the two machines met.
enum class Route {
  none,
  direct,   // both machines' own addresses: one network
  punched,  // public addresses, through both routers
  relayed,  // through the TURN relay
};

// "direct", "punched", "relayed" ("" for none).
const char *route_name(Route route);

struct MeetingSetup {
  bool host = true;
  std::string code;  // upper case, as the host shows it
  MeetingServers servers;
  int game_port = 0;  // host: the UDP port its ENet listens on
  // A joiner that has not met by then gives up.
  int give_up_ms = 45000;
};

class Meeting {
 public:
  // Starts the meeting's thread. Null with *error set when the servers make
  // no sense (no rendezvous) or the loopback socket cannot be had.
  static std::unique_ptr<Meeting> start(const MeetingSetup &setup, std::string *error);
  // Takes the host's post down, leaves the rendezvous and stops the thread.
  ~Meeting();

  MeetingState state() const;
  Route route() const;
  // The loopback UDP port a joiner's ENet connects to.
  int bridge_port() const;
  // One line of where the meeting stands, for the title screen.
  std::string status_line() const;
  // The next line about trouble (the rendezvous down, a dropped post, no
  // way through), for stderr and the screen; false when none is new.
  bool take_notice(std::string *line);

  struct Inside;

 private:
  explicit Meeting(std::unique_ptr<Inside> inside);
  std::unique_ptr<Inside> inside_;
};

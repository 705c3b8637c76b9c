// Games on this network: a joiner asks by UDP broadcast who hosts a game
// here, and each host waiting for a joiner answers it alone with an
// announcement of its game: its port, its code, its version and its
// machine's name. No server, no address to type. The code travels in the
// clear, to neighbours alone: whoever asks from the host's own network may
// join it, as whoever sees the host's screen may. A host never speaks
// unasked, so a network where nobody looks hears nothing from it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// The UDP port hosts listen on for the question, next to the game's own.
constexpr int lan_port = 7767;

// A joiner asks again this often, and forgets a game not heard for
// lan_forget_ms.
constexpr int lan_ask_ms = 1000;
constexpr int lan_forget_ms = 3500;

// What a host announces.
struct LanGame {
  int port = 0;         // the UDP port its game listens on
  std::string code;     // the code its title shows
  std::string version;  // the game's version, "1.0"
  std::string name;     // its machine's name, "" when it has none
  std::string address;  // where the answer came from (not in the packet)
};

// Longest version and machine name carried; a longer name is cut.
constexpr std::size_t lan_longest_text = 32;

// This machine's name as an announcement carries it: gethostname's,
// printable and cut to lan_longest_text ("" when it has none).
std::string lan_machine_name();

// The question a joiner broadcasts.
std::vector<std::uint8_t> lan_question();
// Whether bytes are that question (anything else is ignored).
bool is_lan_question(const std::uint8_t *bytes, std::size_t size);

// A host's answer. The code must be 4 to 8 upper-case letters or digits
// and the version printable, else the answer is empty.
std::vector<std::uint8_t> lan_announcement(const LanGame &game);
// Reads an answer into *game (all but address); false, *game untouched,
// for anything that is not one whole, well-formed announcement.
bool parse_lan_announcement(const std::uint8_t *bytes, std::size_t size, LanGame *game);

// An IPv4 network of this machine: an interface's address and its mask,
// in network byte order.
struct LanNetwork {
  std::uint32_t address = 0, mask = 0;
};

// The networks of this machine's IPv4 interfaces that are up, loopback's
// among them.
std::vector<LanNetwork> lan_networks();

// Whether asker ("10.0.0.7") is on one of networks: only a neighbour is
// told a host's code, never a stranger across the Internet who reached
// the port.
bool lan_neighbour(const std::string &asker, const std::vector<LanNetwork> &networks);

// A host's ear on lan_port. Lives beside the host's link; the title screen
// serves it every beat while it waits for a joiner.
class LanHost {
 public:
  // Null with *error set when the port cannot be had. port: lan_port but
  // for tests.
  static std::unique_ptr<LanHost> open(std::string *error, int port = lan_port);
  ~LanHost();
  // Answers every question waiting from a neighbour (lan_neighbour) with
  // game's announcement, to the asker alone; other packets are read and
  // dropped. Returns the questions
  // answered.
  int answer(const LanGame &game);

 private:
  explicit LanHost(int fd) : fd_(fd) {}
  int fd_;
};

// A joiner's look at this network.
class LanSearch {
 public:
  // Null with *error set when no UDP socket can be had. where: the IPv4
  // addresses to ask at; empty, the broadcast address of every interface
  // that has one, and loopback for a host on this machine. port: the hosts'
  // port, lan_port but for tests.
  static std::unique_ptr<LanSearch> open(std::string *error,
                                         const std::vector<std::string> &where = {},
                                         int port = lan_port);
  ~LanSearch();
  // Every beat: asks again when lan_ask_ms passed, reads the answers and forgets games gone quiet.
  // now_ms is any steady clock. Returns true when the list changed.
  bool serve(std::uint64_t now_ms);
  // The games heard, in the order first heard, so that a game keeps its
  // place in the list while it is there.
  const std::vector<LanGame> &games() const { return games_; }

 private:
  LanSearch(int fd, const std::vector<std::string> &where, int port)
      : fd_(fd), where_(where), port_(port) {}
  void ask();
  int fd_;
  std::vector<std::string> where_;
  int port_;
  bool asked_ = false;
  std::uint64_t last_ask_ms_ = 0;
  std::vector<LanGame> games_;
  std::vector<std::uint64_t> heard_ms_;  // beside games_
};

/*
 * Builds and reads the two LAN packets and carries them over nonblocking UDP. A LanSearch sends
 * lan_question to the given addresses, or to loopback and each interface's broadcast address, on
 * its first serve and then every lan_ask_ms; it parses the answers into games_ and drops a game
 * silent for lan_forget_ms. A LanHost reads questions on its bound port and answers each one that
 * passes is_lan_question and comes from one of lan_networks with lan_announcement's bytes, to the
 * sender alone. Each call reads at most most_packets_a_beat packets and returns once none waits.
 */
#include "lan_games/lan_games.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

// The packets: "POLARITY?" and the format, for the question; "POLARITY!",
// the format, the port (two bytes, high first), then the code, the version
// and the name, each a length byte and its characters, for the answer.
constexpr char question_mark[] = "POLARITY?";
// Both marks are nine characters, so mark_size (question_mark's size less its closing zero) serves
// for reading and writing either.
constexpr char answer_mark[] = "POLARITY!";
constexpr std::size_t mark_size = sizeof question_mark - 1;
// Follows the mark in both packets; a packet of any other format is neither a question nor an
// answer here.
constexpr std::uint8_t lan_format = 1;
// Bounds on a code's length, kept when sending and when reading; the upper one is also what
// take_text allows for the code.
constexpr std::size_t shortest_lan_code = 4, longest_lan_code = 8;
// What one beat reads at most, so that a flood cannot hold the screen.
constexpr int most_packets_a_beat = 64;
// The most games a list keeps: one key each.
constexpr std::size_t most_games = 9;
// The receive buffer. The largest announcement is 9 + 1 + 2 + (1 + 8) + 2 × (1 + 32) = 87 bytes;
// recvfrom cuts a longer datagram to 512, and the cut one then fails the exact-size checks of
// either packet.
constexpr std::size_t largest_packet = 512;

// Only ASCII 0x20 to 0x7e passes; so does an empty text.
bool printable(const std::string &text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c >= 0x20 && c <= 0x7e; });
}

// 4 to 8 characters, each 'A' to 'Z' or '0' to '9': lower-case letters are refused, not folded.
bool code_characters(const std::string &code) {
  return code.size() >= shortest_lan_code && code.size() <= longest_lan_code &&
         std::all_of(code.begin(), code.end(),
                     [](char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); });
}

// Writes a length byte, then the bytes. The only callers pass at most 32 characters (a code of at
// most 8, a version and a name of at most lan_longest_text), so the length fits in the byte.
void put_text(std::vector<std::uint8_t> *bytes, const std::string &text) {
  bytes->push_back(static_cast<std::uint8_t>(text.size()));
  bytes->insert(bytes->end(), text.begin(), text.end());
}

// Reads a length byte and that many characters at *at; false when they
// run past the end or are longer than longest.
bool take_text(const std::uint8_t *bytes, std::size_t size, std::size_t *at, std::size_t longest,
               std::string *text) {
  // No length byte is left to read.
  if (*at >= size) return false;
  const std::size_t length = bytes[(*at)++];
  // Compares against size - *at, which cannot go below zero here, instead of adding to *at: with
  // size 20, *at 15 and length 6, 5 < 6 refuses it.
  if (length > longest || size - *at < length) return false;
  text->assign(reinterpret_cast<const char *>(bytes + *at), length);
  *at += length;
  return true;
}

// Nonblocking, so recvfrom returns -1 at once when nothing waits, which ends each read loop.
int udp_socket() { return socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0); }

// address is taken as already in network byte order; port is in host order and converted.
sockaddr_in ipv4(in_addr_t address, int port) {
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_addr.s_addr = address;
  to.sin_port = htons(static_cast<std::uint16_t>(port));
  return to;
}

}  // namespace

// One byte is kept back so that name's last byte, zeroed above, still ends the text if gethostname
// fills the rest. A name with any unprintable character is dropped whole rather than sent in part.
std::string lan_machine_name() {
  char name[256] = "";
  if (gethostname(name, sizeof name - 1) != 0) return "";
  std::string text = std::string(name).substr(0, lan_longest_text);
  return printable(text) ? text : "";
}

// Ten bytes: the nine-character mark, then lan_format.
std::vector<std::uint8_t> lan_question() {
  std::vector<std::uint8_t> bytes(question_mark, question_mark + mark_size);
  bytes.push_back(lan_format);
  return bytes;
}

// Only exactly ten bytes match, so a question with anything after it is ignored.
bool is_lan_question(const std::uint8_t *bytes, std::size_t size) {
  return size == mark_size + 1 && std::memcmp(bytes, question_mark, mark_size) == 0 &&
         bytes[mark_size] == lan_format;
}

// An empty result makes answer stay silent. A name that is not printable goes out as "" and does
// not stop the announcement.
std::vector<std::uint8_t> lan_announcement(const LanGame &game) {
  if (!code_characters(game.code) || game.version.empty() ||
      game.version.size() > lan_longest_text || !printable(game.version) || game.port < 1 ||
      game.port > 65535)
    return {};
  std::string name = game.name.substr(0, lan_longest_text);
  if (!printable(name)) name.clear();
  std::vector<std::uint8_t> bytes(answer_mark, answer_mark + mark_size);
  bytes.push_back(lan_format);
  // High byte first: port 7767 goes out as 0x1E, then 0x57.
  bytes.push_back(static_cast<std::uint8_t>(game.port >> 8));
  bytes.push_back(static_cast<std::uint8_t>(game.port & 0xff));
  put_text(&bytes, game.code);
  put_text(&bytes, game.version);
  put_text(&bytes, name);
  return bytes;
}

bool parse_lan_announcement(const std::uint8_t *bytes, std::size_t size, LanGame *game) {
  // Twelve bytes at least: the mark, the format and the two port bytes; the texts are checked as
  // they are taken.
  if (size < mark_size + 3 || std::memcmp(bytes, answer_mark, mark_size) != 0 ||
      bytes[mark_size] != lan_format)
    return false;
  LanGame read;
  // The reverse of lan_announcement's: 0x1E, 0x57 gives 30 × 256 + 87 = 7767.
  read.port = bytes[mark_size + 1] << 8 | bytes[mark_size + 2];
  std::size_t at = mark_size + 3;
  // Code, version and name in that order, each bounded. at != size refuses bytes left after the
  // name, and a port of 0 is refused.
  if (read.port == 0 || !take_text(bytes, size, &at, longest_lan_code, &read.code) ||
      !take_text(bytes, size, &at, lan_longest_text, &read.version) ||
      !take_text(bytes, size, &at, lan_longest_text, &read.name) || at != size)
    return false;
  // The name may be empty, as lan_announcement sends it when the machine has none; the version may
  // not.
  if (!code_characters(read.code) || read.version.empty() || !printable(read.version) ||
      !printable(read.name))
    return false;
  // The packet carries no address, so the caller's is kept; *game is written only here, after
  // every check.
  read.address = game->address;
  *game = read;
  return true;
}

std::unique_ptr<LanHost> LanHost::open(std::string *error, int port) {
  const int fd = udp_socket();
  const int yes = 1;
  // Two hosts on one machine share the port: each hears every question.
  const sockaddr_in address = ipv4(htonl(INADDR_ANY), port);
  // A failing socket call short-circuits the rest, so errno in the message is that of the call
  // that failed.
  if (fd < 0 || setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes) != 0 ||
      bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0) {
    *error = "games on this network cannot see this one: UDP port " + std::to_string(port) + ": " +
             std::strerror(errno);
    if (fd >= 0) ::close(fd);
    return nullptr;
  }
  return std::unique_ptr<LanHost>(new LanHost(fd));
}

LanHost::~LanHost() { ::close(fd_); }

// Keeps each interface entry that has an IPv4 address and a mask and is up, loopback included. A
// failing getifaddrs gives no networks, and lan_neighbour then refuses every asker.
std::vector<LanNetwork> lan_networks() {
  std::vector<LanNetwork> networks;
  ifaddrs *list = nullptr;
  if (getifaddrs(&list) != 0) return networks;
  for (const ifaddrs *i = list; i; i = i->ifa_next) {
    if (!i->ifa_addr || !i->ifa_netmask || i->ifa_addr->sa_family != AF_INET ||
        !(i->ifa_flags & IFF_UP))
      continue;
    networks.push_back({reinterpret_cast<const sockaddr_in *>(i->ifa_addr)->sin_addr.s_addr,
                        reinterpret_cast<const sockaddr_in *>(i->ifa_netmask)->sin_addr.s_addr});
  }
  freeifaddrs(list);
  return networks;
}

bool lan_neighbour(const std::string &asker, const std::vector<LanNetwork> &networks) {
  in_addr address{};
  if (inet_pton(AF_INET, asker.c_str(), &address) != 1) return false;
  return std::any_of(networks.begin(), networks.end(), [&](const LanNetwork &network) {
    return (address.s_addr & network.mask) == (network.address & network.mask);
  });
}

// The announcement is built once per call. Every waiting packet is read even when that
// announcement is empty, so questions do not pile up; lan_networks is read again for each
// question, so an interface that came up since is counted. Returns the answers sendto accepted.
int LanHost::answer(const LanGame &game) {
  const std::vector<std::uint8_t> announcement = lan_announcement(game);
  int answered = 0;
  for (int i = 0; i < most_packets_a_beat; ++i) {
    std::uint8_t bytes[largest_packet];
    sockaddr_in from{};
    socklen_t from_size = sizeof from;
    const ssize_t got =
        recvfrom(fd_, bytes, sizeof bytes, 0, reinterpret_cast<sockaddr *>(&from), &from_size);
    if (got < 0) break;
    if (announcement.empty() || !is_lan_question(bytes, static_cast<std::size_t>(got))) continue;
    char asker[INET_ADDRSTRLEN] = "";
    if (from.sin_family != AF_INET || !inet_ntop(AF_INET, &from.sin_addr, asker, sizeof asker) ||
        !lan_neighbour(asker, lan_networks()))
      continue;
    // Sent back to the asker's own address and port, not broadcast.
    if (sendto(fd_, announcement.data(), announcement.size(), 0,
               reinterpret_cast<const sockaddr *>(&from), from_size) >= 0)
      ++answered;
  }
  return answered;
}

// Every address is checked before any socket is made, so the first bad one is named and nothing is
// left open.
std::unique_ptr<LanSearch> LanSearch::open(std::string *error,
                                           const std::vector<std::string> &where, int port) {
  for (const std::string &address : where) {
    in_addr parsed{};
    if (inet_pton(AF_INET, address.c_str(), &parsed) != 1) {
      *error = "cannot look for games at '" + address + "': not an IPv4 address";
      return nullptr;
    }
  }
  const int fd = udp_socket();
  const int yes = 1;
  // SO_BROADCAST lets the socket send to broadcast addresses, which sendto otherwise refuses.
  if (fd < 0 || setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &yes, sizeof yes) != 0) {
    *error = std::string("cannot look for games on this network: ") + std::strerror(errno);
    if (fd >= 0) ::close(fd);
    return nullptr;
  }
  return std::unique_ptr<LanSearch>(new LanSearch(fd, where, port));
}

LanSearch::~LanSearch() { ::close(fd_); }

// Sends the question to where_ alone when it is given; otherwise to loopback and to each interface
// that is up, has a broadcast address and is not loopback. A failed sendto is ignored: the next
// ask, lan_ask_ms later, tries again.
void LanSearch::ask() {
  const std::vector<std::uint8_t> question = lan_question();
  const auto send_to = [&](const sockaddr_in &to) {
    sendto(fd_, question.data(), question.size(), 0, reinterpret_cast<const sockaddr *>(&to),
           sizeof to);
  };
  if (!where_.empty()) {
    for (const std::string &address : where_) {
      in_addr parsed{};
      // Cannot fail: open refused every address inet_pton does not read.
      inet_pton(AF_INET, address.c_str(), &parsed);
      send_to(ipv4(parsed.s_addr, port_));
    }
    return;
  }
  send_to(ipv4(htonl(INADDR_LOOPBACK), port_));
  ifaddrs *list = nullptr;
  if (getifaddrs(&list) != 0) return;
  for (const ifaddrs *i = list; i; i = i->ifa_next) {
    if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET || !(i->ifa_flags & IFF_UP) ||
        !(i->ifa_flags & IFF_BROADCAST) || (i->ifa_flags & IFF_LOOPBACK) || !i->ifa_broadaddr)
      continue;
    const auto *broadcast = reinterpret_cast<const sockaddr_in *>(i->ifa_broadaddr);
    send_to(ipv4(broadcast->sin_addr.s_addr, port_));
  }
  freeifaddrs(list);
}

// The first call always asks, since asked_ starts false; after that, an ask at 1000 is repeated at
// the first beat at 2000 or later. Then the answers are read and stale games dropped, and changed
// reports either.
bool LanSearch::serve(std::uint64_t now_ms) {
  if (!asked_ || now_ms - last_ask_ms_ >= static_cast<std::uint64_t>(lan_ask_ms)) {
    ask();
    asked_ = true;
    last_ask_ms_ = now_ms;
  }
  bool changed = false;
  for (int i = 0; i < most_packets_a_beat; ++i) {
    std::uint8_t bytes[largest_packet];
    sockaddr_in from{};
    socklen_t from_size = sizeof from;
    const ssize_t got =
        recvfrom(fd_, bytes, sizeof bytes, 0, reinterpret_cast<sockaddr *>(&from), &from_size);
    if (got < 0) break;
    char text[INET_ADDRSTRLEN] = "";
    if (from.sin_family != AF_INET || !inet_ntop(AF_INET, &from.sin_addr, text, sizeof text))
      continue;
    LanGame game;
    // Set before parsing, which keeps the address it is given.
    game.address = text;
    if (!parse_lan_announcement(bytes, static_cast<std::size_t>(got), &game)) continue;
    // One host heard twice (on loopback and by broadcast) is one game.
    const auto same = std::find_if(games_.begin(), games_.end(), [&](const LanGame &known) {
      // Port, code and name make a game's identity, not its address, so the address first heard
      // stays.
      return known.port == game.port && known.code == game.code && known.name == game.name;
    });
    if (same != games_.end()) {
      heard_ms_[static_cast<std::size_t>(same - games_.begin())] = now_ms;
    } else if (games_.size() < most_games) {
      games_.push_back(game);
      heard_ms_.push_back(now_ms);
      changed = true;
    }
  }
  // Backwards, so erasing entry i shifts only entries already checked; heard_ms_ is erased beside
  // games_ so the two stay index for index. Heard at 1000, a game is kept at 4500 and dropped at
  // 4501.
  for (std::size_t i = games_.size(); i-- > 0;) {
    if (now_ms - heard_ms_[i] > static_cast<std::uint64_t>(lan_forget_ms)) {
      games_.erase(games_.begin() + static_cast<std::ptrdiff_t>(i));
      heard_ms_.erase(heard_ms_.begin() + static_cast<std::ptrdiff_t>(i));
      changed = true;
    }
  }
  return changed;
}

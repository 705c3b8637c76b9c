// The first words between a joiner and a host, before any game packet: the
// joiner says which game it is, the host lets it in or says why not.
#pragma once

#include "netplay/link.h"

#include <cstdint>
#include <string>

// Who a machine is, as the handshake compares them.
struct Credentials {
  std::string version;         // the game's version, such as "1.0"
  std::string code;            // the host's code, or the one typed by the joiner
  std::uint32_t pictures = 0;  // pictures_digest() of the loaded pictures
  std::uint64_t rules = 0;     // rules_identity(): which rules the build plays
  std::uint16_t lag_ms = 0;    // this machine's simulated lag, for the round trip shown
};

// What a handshake packet says.
enum class Greeting : std::uint8_t {
  hello = 'H',    // joiner to host: its Credentials
  welcome = 'W',  // host to joiner: let in; carries the host's lag
  refused = 'R',  // host to joiner: not let in; carries the reason
  start = 'S',    // joiner to host, on the title screen: its player pressed start
  alive = 'A',    // either way, unreliable: still here, when nothing else goes
};

// A handshake packet. Text is the reason of a refusal.
struct HandshakeMessage {
  Greeting greeting = Greeting::hello;
  Credentials credentials;  // of hello; lag_ms alone of welcome
  std::string reason;       // of refused
};

Packet encode_handshake(const HandshakeMessage &message);

// False when packet is not a handshake packet of this game (any version).
bool decode_handshake(const Packet &packet, HandshakeMessage *message);

// Why the host turns the joiner away, "" when it lets it in: the version
// first (another version may mean other rules), then the rules themselves
// (a build of the same version with a rule changed), then the code, then
// the pictures. The same words are shown on both machines.
std::string refusal_reason(const Credentials &host, const Credentials &joiner);

// The reason given to a joiner when the host already has its second player.
constexpr const char *reason_game_full = "the host already has a second player";
// The reason given to a joiner whose build plays other rules.
constexpr const char *reason_other_rules =
    "a build of the game with other rules (they would play different games)";

// The Link over the real network: ENet over UDP. A host waits on a port and
// takes exactly one joiner whose handshake matches; a joiner connects to a
// host. Nothing here blocks: every call services ENet with a timeout of 0.
#pragma once

#include "netplay/fake_network.h"
#include "netplay/handshake.h"
#include "netplay/link.h"

#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>

struct _ENetHost;
struct _ENetPeer;

// Where a connection stands, as the title screen shows it.
enum class LinkState {
  waiting,     // host: no second player yet
  connecting,  // joiner: the host is not reached or has not answered yet
  connected,   // the handshake matched: game packets flow
  refused,     // joiner: the host turned it away (reason in the notice)
  lost,        // the peer left, or was silent for silence_ms
  failed,      // joiner: no host answered
};

// A peer heard from for no longer than this is gone: the game ends with
// "connection lost".
constexpr int default_silence_ms = 5000;

// The longest close waits for the last packets and the goodbye.
constexpr int close_bound_ms = 1000;

// A host drops a machine that has not finished the handshake this long
// after it connected (one that never says hello, or a refused one slow to
// go), so that strangers never fill its room.
constexpr int handshake_bound_ms = 3000;

// A host lets a joiner with the right code take the place of its second
// player once that one has been silent this long: the player whose machine
// crashed, come back (a live peer is heard from every frame).
constexpr int returning_silence_ms = 250;
// A machine that knocks while the second player was heard this recently is
// turned away at once; one that says hello with the right code while the
// second player is heard waits up to returning_wait_ms for that one to go
// silent (the player's crashed machine, seen to be gone), then is refused.
constexpr int knock_silence_ms = 100;
constexpr int returning_wait_ms = 1500;

// Lines about refused joins, at most one a second: a burst of them is told
// as one line with their count.
constexpr int refusal_report_ms = 1000;

// A connected link sends something at least this often, so that the other
// machine hears it often enough to tell silence from loss (on the title
// screen no game packets flow).
constexpr int keep_alive_ms = 100;

// How a link is set up.
struct LinkSetup {
  Credentials credentials;   // this machine's version, code and pictures
  NetConditions conditions;  // simulated lag, jitter and loss of the way out
  std::uint32_t seed = 0;    // of the simulation's draws
  int silence_ms = default_silence_ms;
  // For tests: the share of every arriving datagram, ENet's own included,
  // thrown away, as a bad network loses them both ways.
  int arrival_loss_percent = 0;
};

class EnetLink : public Link {
 public:
  // A host on port (0: any free one) on every address of this machine.
  // Null, with *error set to one line, when ENet fails or the port is taken.
  static std::unique_ptr<EnetLink> host(int port, const LinkSetup &setup, std::string *error);
  // A joiner connecting to host:port. Null, with *error set to one line,
  // when the name does not resolve (the one call that may wait, at start).
  static std::unique_ptr<EnetLink> join(const std::string &host, int port, const LinkSetup &setup,
                                        std::string *error);
  // Says goodbye as close does.
  ~EnetLink() override;

  // Lets what is still queued for the peer go out (the simulated lag
  // included), then says goodbye, so that it learns at once that we left;
  // waits at most close_bound_ms for the peer's acknowledgement. Called when
  // the program ends, where no frame waits.
  void close();

  void send(const Packet &packet, Delivery delivery) override;
  void service() override;
  bool receive(Packet *packet) override;
  bool connected() const override { return state_ == LinkState::connected; }
  // ENet's round trip plus both machines' simulated lags.
  int round_trip_ms() const override;
  // ENet's measure of its own packets lost (it counts what the peer
  // acknowledges), with the share of game packets the simulation dropped.
  int lost_percent() const override;

  LinkState state() const { return state_; }
  // The port the host listens on.
  int port() const { return port_; }
  // The next line that tells of a refusal, a loss or a failure, for
  // stderr and the screen; false when none is new.
  bool take_notice(std::string *line);
  // Host: forgets a peer that is lost and waits for another. Called by the
  // title screen when the second player leaves before a game.
  void wait_again() override;
  // The next game packet without taking it; false when none is waiting.
  // The joiner's title screen looks for the host's start this way.
  bool peek(Packet *packet) const;
  // Joiner: asks the host to start a game (its player pressed start).
  void request_start();
  // Host: whether the joiner asked for a start since the last call.
  bool take_start_request();
  // Game packets dropped by the simulation so far.
  int simulated_drops() const { return outgoing_.dropped(); }
  // Host: how many joiners it has let in so far (the one playing is the
  // latest). Games are numbered afresh for each.
  std::uint32_t joins() const override { return joins_; }
  // Host: whether the second player has been silent for
  // returning_silence_ms, so that a joiner with the right code would take
  // its place.
  bool peer_quiet(int ms = returning_silence_ms) const;
  // Bytes and datagrams put on the wire so far, UDP and IP headers counted.
  long wire_bytes_sent() const;

 private:
  EnetLink(_ENetHost *host, bool hosting, const LinkSetup &setup);
  std::uint32_t now_ms() const;
  void handle_connect(_ENetPeer *peer);
  void handle_handshake(_ENetPeer *peer, const Packet &packet);
  void handle_disconnect(_ENetPeer *peer, std::uint32_t said);
  void refuse(_ENetPeer *peer, const std::string &reason);
  void send_handshake(_ENetPeer *peer, const HandshakeMessage &message);
  void accept(_ENetPeer *peer, std::uint16_t peer_lag);
  void lose(const std::string &why, bool keep_arrived = false);
  void check_silence();
  void let_in(_ENetPeer *peer, std::uint16_t peer_lag);
  void settle_returning();
  void drop_half_open();
  void keep_alive();
  void report_refusals(bool now);
  std::string address_of(_ENetPeer *peer) const;

  _ENetHost *host_;
  bool hosting_;
  LinkSetup setup_;
  _ENetPeer *peer_ = nullptr;  // the one peer whose game packets are read
  LinkState state_;
  int port_ = 0;
  std::uint16_t peer_lag_ms_ = 0;
  OutgoingQueue outgoing_;
  std::deque<Packet> incoming_;
  std::deque<std::string> notices_;
  std::chrono::steady_clock::time_point start_;
  std::uint32_t last_heard_ms_ = 0;      // now_ms() when the peer was last heard from
  std::uint32_t peer_last_receive_ = 0;  // ENet's own note of it, to see it change
  std::string target_;                   // joiner: "host:port", for the messages
  bool start_requested_ = false;         // host: the joiner asked for a start, not yet taken
  std::uint32_t joins_ = 0;              // host: joiners let in so far
  std::uint32_t last_sent_ms_ = 0;       // now_ms() when something last went to the peer
  long game_packets_sent_ = 0;           // game packets given to send while connected
  // Refusals since the last line about them, and the latest's words.
  int refusals_untold_ = 0;
  std::string last_refusal_;
  std::uint32_t refusal_told_ms_ = 0;
  bool refusal_told_ = false;
  // A joiner with the right code waiting for the second player to go
  // silent, since when, and its lag.
  _ENetPeer *returning_ = nullptr;
  std::uint32_t returning_since_ms_ = 0;
  std::uint16_t returning_lag_ = 0;
};

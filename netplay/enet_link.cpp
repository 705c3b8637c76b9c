#include "netplay/enet_link.h"

#include <enet/enet.h>

#include <algorithm>
#include <random>
#include <thread>
#include <utility>
#include <vector>

namespace {

// ENet channels: game packets by delivery, and the handshake of its own so
// that a game packet is never read as one.
constexpr enet_uint8 channel_unreliable = 0;
constexpr enet_uint8 channel_reliable = 1;
constexpr enet_uint8 channel_handshake = 2;
constexpr std::size_t channel_count = 3;

// A host makes room for many connections at once, so that strangers who
// knock while the second player is on, or a burst of wrong codes, get a
// refusal rather than silence, and the real joiner still finds room.
constexpr std::size_t host_peer_slots = 256;
// ENet pings an idle peer this often at most, and more often when the
// silence allowed is short, so that a living peer is never silent.
constexpr enet_uint32 longest_ping_ms = 500;
constexpr int pings_per_silence = 4;
constexpr int ms_per_second = 1000;
// ENet gives up on a peer only long after our silence does, so that a
// lossy stretch is judged by what arrives, not by one unanswered ping.
constexpr int enet_timeouts_per_silence = 6;
// What a goodbye says: the player left on purpose. Any other end of the
// connection is a loss.
constexpr enet_uint32 goodbye_left = 0x4c454654;  // "LEFT"
// UDP and IPv4 headers of a datagram.
constexpr int udp_ip_header_bytes = 28;

// The links that lose arrivals on purpose (tests), found by their ENet host.
std::vector<std::pair<ENetHost *, int>> lossy_hosts;
std::mt19937 arrival_random(1);

int ENET_CALLBACK drop_some_arrivals(ENetHost *host, ENetEvent *) {
  for (const auto &[lossy, percent] : lossy_hosts)
    if (lossy == host) return std::uniform_int_distribution<int>(0, 99)(arrival_random) < percent;
  return 0;
}

// When a peer connected, kept in its data as now_ms() + 1 (0: not noted).
std::uint32_t connected_at(const ENetPeer *peer) {
  return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(peer->data));
}

// ENet set up once for the whole process, however many links there are.
int enet_users = 0;

bool start_enet() {
  if (enet_users == 0 && enet_initialize() != 0) return false;
  ++enet_users;
  return true;
}

void stop_enet() {
  if (--enet_users == 0) enet_deinitialize();
}

}  // namespace

EnetLink::EnetLink(ENetHost *host, bool hosting, const LinkSetup &setup)
    : host_(host),
      hosting_(hosting),
      setup_(setup),
      state_(hosting ? LinkState::waiting : LinkState::connecting),
      outgoing_(setup.conditions, setup.seed),
      start_(std::chrono::steady_clock::now()) {
  ENetAddress bound;
  if (enet_socket_get_address(host->socket, &bound) == 0) port_ = bound.port;
  if (setup.arrival_loss_percent > 0) {
    lossy_hosts.emplace_back(host, setup.arrival_loss_percent);
    host->intercept = drop_some_arrivals;
  }
}

std::unique_ptr<EnetLink> EnetLink::host(int port, const LinkSetup &setup, std::string *error) {
  if (!start_enet()) {
    *error = "cannot start the network (ENet)";
    return nullptr;
  }
  ENetAddress address;
  address.host = ENET_HOST_ANY;
  address.port = static_cast<enet_uint16>(port);
  ENetHost *host = enet_host_create(&address, host_peer_slots, channel_count, 0, 0);
  if (!host) {
    *error = "cannot listen on UDP port " + std::to_string(port) + " (is it in use?)";
    stop_enet();
    return nullptr;
  }
  return std::unique_ptr<EnetLink>(new EnetLink(host, true, setup));
}

std::unique_ptr<EnetLink> EnetLink::join(const std::string &name, int port, const LinkSetup &setup,
                                         std::string *error) {
  if (!start_enet()) {
    *error = "cannot start the network (ENet)";
    return nullptr;
  }
  ENetAddress address;
  address.port = static_cast<enet_uint16>(port);
  if (enet_address_set_host(&address, name.c_str()) != 0) {
    *error = "cannot find the host '" + name + "' (ENet reaches IPv4 addresses only)";
    stop_enet();
    return nullptr;
  }
  ENetHost *host = enet_host_create(nullptr, 1, channel_count, 0, 0);
  ENetPeer *peer = host ? enet_host_connect(host, &address, channel_count, 0) : nullptr;
  if (!peer) {
    if (host) enet_host_destroy(host);
    *error = "cannot open a UDP socket";
    stop_enet();
    return nullptr;
  }
  // A host that never answers is given up after twice the silence.
  const auto give_up = static_cast<enet_uint32>(2 * std::max(1, setup.silence_ms));
  enet_peer_timeout(peer, 0, give_up, give_up);
  std::unique_ptr<EnetLink> link(new EnetLink(host, false, setup));
  link->target_ = name + ":" + std::to_string(port);
  link->peer_ = peer;
  return link;
}

EnetLink::~EnetLink() {
  close();
  std::erase_if(lossy_hosts, [&](const auto &entry) { return entry.first == host_; });
  enet_host_destroy(host_);
  stop_enet();
}

void EnetLink::close() {
  if (!peer_) return;
  const std::uint32_t start = now_ms();
  const auto bound = [&] { return now_ms() - start < static_cast<std::uint32_t>(close_bound_ms); };
  if (state_ == LinkState::connected) {
    // The game's last packets (a leave among them) wait out their lag.
    while (!outgoing_.empty() && bound()) {
      service();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    service();
  }
  if (!peer_) return;
  // A goodbye once every reliable packet before it is acknowledged, and
  // its answer: a goodbye that came with them would make ENet drop them
  // unread on the other side (and the leaver's last inputs go reliable).
  enet_peer_disconnect_later(peer_, goodbye_left);
  ENetEvent event;
  while (bound()) {
    const int got = enet_host_service(host_, &event, 1);
    if (got < 0) break;
    if (got == 0) continue;
    if (event.type == ENET_EVENT_TYPE_RECEIVE) enet_packet_destroy(event.packet);
    if (event.type == ENET_EVENT_TYPE_DISCONNECT && event.peer == peer_) break;
  }
  enet_peer_reset(peer_);
  peer_ = nullptr;
  if (state_ == LinkState::connected) state_ = LinkState::lost;
}

std::uint32_t EnetLink::now_ms() const {
  return static_cast<std::uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                        std::chrono::steady_clock::now() - start_)
                                        .count());
}

void EnetLink::send(const Packet &packet, Delivery delivery) {
  if (state_ != LinkState::connected) return;
  ++game_packets_sent_;
  outgoing_.push(packet, delivery, now_ms());
}

void EnetLink::service() {
  // Game packets whose simulated way out is over go to ENet.
  Outgoing due;
  while (outgoing_.pop_due(now_ms(), &due)) {
    if (state_ != LinkState::connected) continue;
    const bool reliable = due.delivery == Delivery::reliable;
    ENetPacket *packet =
        enet_packet_create(due.packet.data(), due.packet.size(),
                           reliable ? ENET_PACKET_FLAG_RELIABLE : ENET_PACKET_FLAG_UNSEQUENCED);
    if (enet_peer_send(peer_, reliable ? channel_reliable : channel_unreliable, packet) != 0)
      enet_packet_destroy(packet);
    last_sent_ms_ = now_ms();
  }
  keep_alive();

  ENetEvent event;
  while (enet_host_service(host_, &event, 0) > 0) {
    switch (event.type) {
      case ENET_EVENT_TYPE_CONNECT:
        handle_connect(event.peer);
        break;
      case ENET_EVENT_TYPE_RECEIVE: {
        const Packet packet(event.packet->data, event.packet->data + event.packet->dataLength);
        enet_packet_destroy(event.packet);
        // Anything from the peer is a sign of life, its keep-alive included.
        if (event.peer == peer_ && state_ == LinkState::connected) last_heard_ms_ = now_ms();
        if (event.channelID == channel_handshake) {
          handle_handshake(event.peer, packet);
        } else if (event.peer == peer_ && state_ == LinkState::connected) {
          // Only the joined peer's game packets are read: a stranger's
          // never reach the game.
          incoming_.push_back(packet);
        }
        break;
      }
      case ENET_EVENT_TYPE_DISCONNECT:
        handle_disconnect(event.peer, event.data);
        break;
      case ENET_EVENT_TYPE_NONE:
        break;
    }
  }
  check_silence();
  settle_returning();
  drop_half_open();
  report_refusals(false);
}

void EnetLink::keep_alive() {
  if (state_ != LinkState::connected || now_ms() - last_sent_ms_ < keep_alive_ms) return;
  const Packet bytes = encode_handshake(HandshakeMessage{Greeting::alive, {}, ""});
  ENetPacket *packet = enet_packet_create(bytes.data(), bytes.size(), ENET_PACKET_FLAG_UNSEQUENCED);
  if (enet_peer_send(peer_, channel_handshake, packet) != 0) enet_packet_destroy(packet);
  last_sent_ms_ = now_ms();
}

void EnetLink::drop_half_open() {
  if (!hosting_) return;
  const std::uint32_t now = now_ms();
  for (std::size_t i = 0; i < host_->peerCount; ++i) {
    ENetPeer *peer = &host_->peers[i];
    if (peer == peer_ || peer->state == ENET_PEER_STATE_DISCONNECTED || !connected_at(peer))
      continue;
    if (now + 1 - connected_at(peer) > static_cast<std::uint32_t>(handshake_bound_ms)) {
      peer->data = nullptr;
      enet_peer_disconnect_now(peer, 0);
    }
  }
}

void EnetLink::report_refusals(bool now) {
  if (refusals_untold_ == 0) return;
  if (!now && refusal_told_ && now_ms() - refusal_told_ms_ < refusal_report_ms) return;
  if (refusals_untold_ == 1)
    notices_.push_back("refused a join from " + last_refusal_);
  else
    notices_.push_back("refused " + std::to_string(refusals_untold_) + " joins, the last from " +
                       last_refusal_);
  refusals_untold_ = 0;
  refusal_told_ = true;
  refusal_told_ms_ = now_ms();
}

long EnetLink::wire_bytes_sent() const {
  return static_cast<long>(host_->totalSentData) +
         static_cast<long>(host_->totalSentPackets) * udp_ip_header_bytes;
}

bool EnetLink::receive(Packet *packet) {
  if (incoming_.empty()) return false;
  *packet = std::move(incoming_.front());
  incoming_.pop_front();
  return true;
}

int EnetLink::round_trip_ms() const {
  if (!peer_) return 0;
  return static_cast<int>(peer_->roundTripTime) + setup_.conditions.lag_ms + peer_lag_ms_;
}

int EnetLink::lost_percent() const {
  if (!peer_) return 0;
  const long measured = static_cast<long>(peer_->packetLoss) * 100 / ENET_PEER_PACKET_LOSS_SCALE;
  const long simulated =
      game_packets_sent_ > 0 ? outgoing_.dropped() * 100L / game_packets_sent_ : 0;
  return static_cast<int>(std::min(measured + simulated, 100L));
}

bool EnetLink::peek(Packet *packet) const {
  if (incoming_.empty()) return false;
  *packet = incoming_.front();
  return true;
}

void EnetLink::request_start() {
  if (hosting_ || state_ != LinkState::connected) return;
  send_handshake(peer_, HandshakeMessage{Greeting::start, {}, ""});
}

bool EnetLink::take_start_request() {
  const bool requested = start_requested_;
  start_requested_ = false;
  return requested;
}

bool EnetLink::take_notice(std::string *line) {
  if (notices_.empty()) return false;
  *line = notices_.front();
  notices_.pop_front();
  return true;
}

void EnetLink::wait_again() {
  if (!hosting_ || state_ == LinkState::connected) return;
  if (peer_) enet_peer_reset(peer_);
  peer_ = nullptr;
  incoming_.clear();
  outgoing_.clear();
  state_ = LinkState::waiting;
}

void EnetLink::handle_connect(ENetPeer *peer) {
  const int silence = std::max(1, setup_.silence_ms);
  enet_peer_ping_interval(
      peer, std::min<enet_uint32>(longest_ping_ms,
                                  static_cast<enet_uint32>(silence / pings_per_silence)));
  // ENet's throttle drops unreliable packets when the round trip wavers;
  // the game's inputs must not be thinned on purpose.
  enet_peer_throttle_configure(peer, ENET_PEER_PACKET_THROTTLE_INTERVAL, 0, 0);
  // ENet's own time-out only long after ours, which names the loss itself.
  const auto enet_gives_up = static_cast<enet_uint32>(enet_timeouts_per_silence * silence);
  enet_peer_timeout(peer, 0, enet_gives_up, enet_gives_up);
  if (!hosting_) {
    peer_ = peer;
    HandshakeMessage hello;
    hello.greeting = Greeting::hello;
    hello.credentials = setup_.credentials;
    hello.credentials.lag_ms = static_cast<std::uint16_t>(setup_.conditions.lag_ms);
    send_handshake(peer, hello);
    return;
  }
  // A host waits for the joiner's hello, a few seconds at most; one
  // already let in leaves no room.
  peer->data = reinterpret_cast<void *>(static_cast<std::uintptr_t>(now_ms() + 1));
  if (peer_ && peer != peer_ && !peer_quiet(knock_silence_ms)) refuse(peer, reason_game_full);
}

bool EnetLink::peer_quiet(int ms) const {
  if (!peer_ || state_ != LinkState::connected) return false;
  const enet_uint32 service = host_->serviceTime, heard = peer_->lastReceiveTime;
  const std::uint32_t enet_quiet = service >= heard ? service - heard : 0;
  return now_ms() - last_heard_ms_ >= static_cast<std::uint32_t>(ms) &&
         enet_quiet >= static_cast<std::uint32_t>(ms);
}

void EnetLink::let_in(ENetPeer *peer, std::uint16_t peer_lag) {
  if (peer_) {
    // The same code while the second player is silent: that player came
    // back on a machine started again. The old connection is let go.
    notices_.push_back("the other player came back");
    peer_->data = nullptr;
    enet_peer_reset(peer_);
    peer_ = nullptr;
    incoming_.clear();
    outgoing_.clear();
  }
  HandshakeMessage welcome;
  welcome.greeting = Greeting::welcome;
  welcome.credentials.lag_ms = static_cast<std::uint16_t>(setup_.conditions.lag_ms);
  send_handshake(peer, welcome);
  accept(peer, peer_lag);
}

void EnetLink::settle_returning() {
  if (!returning_) return;
  ENetPeer *waiting = returning_;
  if (!peer_ || peer_quiet()) {
    returning_ = nullptr;
    let_in(waiting, returning_lag_);
  } else if (now_ms() - returning_since_ms_ > static_cast<std::uint32_t>(returning_wait_ms)) {
    returning_ = nullptr;
    refuse(waiting, reason_game_full);
  }
}

void EnetLink::handle_handshake(ENetPeer *peer, const Packet &packet) {
  HandshakeMessage message;
  if (!decode_handshake(packet, &message) || message.greeting == Greeting::alive) return;
  if (hosting_) {
    if (message.greeting == Greeting::start) {
      if (peer == peer_ && state_ == LinkState::connected) start_requested_ = true;
      return;
    }
    if (message.greeting != Greeting::hello || peer == peer_) return;
    const std::string reason = refusal_reason(setup_.credentials, message.credentials);
    if (peer_ && (!reason.empty() || returning_)) {
      refuse(peer, reason_game_full);
      return;
    }
    if (!reason.empty()) {
      refuse(peer, reason);
      return;
    }
    if (peer_ && !peer_quiet()) {
      // Perhaps the player's crashed machine is not yet seen to be gone.
      returning_ = peer;
      returning_since_ms_ = now_ms();
      returning_lag_ = message.credentials.lag_ms;
      return;
    }
    let_in(peer, message.credentials.lag_ms);
    return;
  }
  if (peer != peer_ || state_ != LinkState::connecting) return;
  if (message.greeting == Greeting::welcome) {
    accept(peer, message.credentials.lag_ms);
  } else if (message.greeting == Greeting::refused) {
    state_ = LinkState::refused;
    notices_.push_back("refused by the host: " + message.reason);
  }
}

void EnetLink::accept(ENetPeer *peer, std::uint16_t peer_lag) {
  peer->data = nullptr;  // no longer half-way
  if (hosting_) ++joins_;
  peer_ = peer;
  peer_lag_ms_ = peer_lag;
  state_ = LinkState::connected;
  last_heard_ms_ = now_ms();
  peer_last_receive_ = peer->lastReceiveTime;
}

void EnetLink::refuse(ENetPeer *peer, const std::string &reason) {
  last_refusal_ = address_of(peer) + ": " + reason;
  ++refusals_untold_;
  report_refusals(false);
  HandshakeMessage refusal;
  refusal.greeting = Greeting::refused;
  refusal.reason = reason;
  send_handshake(peer, refusal);
  // Later: the refusal goes out first.
  enet_peer_disconnect_later(peer, 0);
}

void EnetLink::send_handshake(ENetPeer *peer, const HandshakeMessage &message) {
  const Packet bytes = encode_handshake(message);
  ENetPacket *packet = enet_packet_create(bytes.data(), bytes.size(), ENET_PACKET_FLAG_RELIABLE);
  if (enet_peer_send(peer, channel_handshake, packet) != 0) enet_packet_destroy(packet);
}

void EnetLink::handle_disconnect(ENetPeer *peer, enet_uint32 said) {
  peer->data = nullptr;
  if (peer == returning_) returning_ = nullptr;
  if (peer != peer_) return;  // a refused or half-way stranger
  if (state_ == LinkState::connected) {
    // Only a goodbye is a leave; ENet's own end of a peer that stopped
    // answering is a loss.
    // What the leaver sent before its goodbye is still read: its last
    // inputs let this machine end at the agreed tick.
    lose(said == goodbye_left ? "the other player left"
                              : "connection lost: the other player stopped answering",
         said == goodbye_left);
  } else if (state_ == LinkState::connecting) {
    state_ = LinkState::failed;
    notices_.push_back("no answer from " + target_);
  }
  peer_ = nullptr;
}

void EnetLink::lose(const std::string &why, bool keep_arrived) {
  state_ = LinkState::lost;
  notices_.push_back(why);
  if (!keep_arrived) incoming_.clear();
  outgoing_.clear();
}

void EnetLink::check_silence() {
  if (state_ != LinkState::connected) return;
  // ENet notes every acknowledgement the peer sends, pings included.
  if (peer_->lastReceiveTime != peer_last_receive_) {
    peer_last_receive_ = peer_->lastReceiveTime;
    last_heard_ms_ = now_ms();
  }
  if (now_ms() - last_heard_ms_ > static_cast<std::uint32_t>(setup_.silence_ms)) {
    lose("connection lost: nothing heard from the other player for " +
         std::to_string((setup_.silence_ms + ms_per_second - 1) / ms_per_second) + " s");
    enet_peer_reset(peer_);
    peer_ = nullptr;
  }
}

std::string EnetLink::address_of(ENetPeer *peer) const {
  char name[64] = "";
  enet_address_get_host_ip(&peer->address, name, sizeof name);
  return std::string(name) + ":" + std::to_string(peer->address.port);
}

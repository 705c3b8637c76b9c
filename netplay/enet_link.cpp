#include "netplay/enet_link.h"

#include <enet/enet.h>

#include <algorithm>
#include <thread>

namespace {

// ENet channels: game packets by delivery, and the handshake of its own so
// that a game packet is never read as one.
constexpr enet_uint8 channel_unreliable = 0;
constexpr enet_uint8 channel_reliable = 1;
constexpr enet_uint8 channel_handshake = 2;
constexpr std::size_t channel_count = 3;

// A host makes room for a few connections at once, so that a stranger who
// knocks while the second player is on gets a refusal rather than silence.
constexpr std::size_t host_peer_slots = 4;
// ENet pings an idle peer this often at most, and more often when the
// silence allowed is short, so that a living peer is never silent.
constexpr enet_uint32 longest_ping_ms = 500;
constexpr int pings_per_silence = 4;
constexpr int ms_per_second = 1000;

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
  // A goodbye after every reliable packet before it, and its answer.
  enet_peer_disconnect(peer_, 0);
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
  if (state_ == LinkState::connected) outgoing_.push(packet, delivery, now_ms());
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
  }

  ENetEvent event;
  while (enet_host_service(host_, &event, 0) > 0) {
    switch (event.type) {
      case ENET_EVENT_TYPE_CONNECT:
        handle_connect(event.peer);
        break;
      case ENET_EVENT_TYPE_RECEIVE: {
        const Packet packet(event.packet->data, event.packet->data + event.packet->dataLength);
        enet_packet_destroy(event.packet);
        if (event.channelID == channel_handshake) {
          handle_handshake(event.peer, packet);
        } else if (event.peer == peer_ && state_ == LinkState::connected) {
          // Only the joined peer's game packets are read: a stranger's
          // never reach the game.
          incoming_.push_back(packet);
          last_heard_ms_ = now_ms();
        }
        break;
      }
      case ENET_EVENT_TYPE_DISCONNECT:
        handle_disconnect(event.peer);
        break;
      case ENET_EVENT_TYPE_NONE:
        break;
    }
  }
  check_silence();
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
  // ENet's own time-out only after ours, which names the loss itself.
  enet_peer_timeout(peer, 0, static_cast<enet_uint32>(2 * silence),
                    static_cast<enet_uint32>(2 * silence));
  if (!hosting_) {
    peer_ = peer;
    HandshakeMessage hello;
    hello.greeting = Greeting::hello;
    hello.credentials = setup_.credentials;
    hello.credentials.lag_ms = static_cast<std::uint16_t>(setup_.conditions.lag_ms);
    send_handshake(peer, hello);
    return;
  }
  // A host waits for the joiner's hello; one already let in leaves no room.
  if (peer_ && peer != peer_) refuse(peer, reason_game_full);
}

void EnetLink::handle_handshake(ENetPeer *peer, const Packet &packet) {
  HandshakeMessage message;
  if (!decode_handshake(packet, &message)) return;
  if (hosting_) {
    if (message.greeting == Greeting::start) {
      if (peer == peer_ && state_ == LinkState::connected) start_requested_ = true;
      return;
    }
    if (message.greeting != Greeting::hello || peer == peer_) return;
    if (peer_) {
      refuse(peer, reason_game_full);
      return;
    }
    const std::string reason = refusal_reason(setup_.credentials, message.credentials);
    if (!reason.empty()) {
      refuse(peer, reason);
      return;
    }
    HandshakeMessage welcome;
    welcome.greeting = Greeting::welcome;
    welcome.credentials.lag_ms = static_cast<std::uint16_t>(setup_.conditions.lag_ms);
    send_handshake(peer, welcome);
    accept(peer, message.credentials.lag_ms);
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
  peer_ = peer;
  peer_lag_ms_ = peer_lag;
  state_ = LinkState::connected;
  last_heard_ms_ = now_ms();
  peer_last_receive_ = peer->lastReceiveTime;
}

void EnetLink::refuse(ENetPeer *peer, const std::string &reason) {
  notices_.push_back("refused a join from " + address_of(peer) + ": " + reason);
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

void EnetLink::handle_disconnect(ENetPeer *peer) {
  if (peer != peer_) return;  // a refused or half-way stranger
  if (state_ == LinkState::connected) {
    lose("connection lost: the other player left");
  } else if (state_ == LinkState::connecting) {
    state_ = LinkState::failed;
    notices_.push_back("no answer from " + target_);
  }
  peer_ = nullptr;
}

void EnetLink::lose(const std::string &why) {
  state_ = LinkState::lost;
  notices_.push_back(why);
  incoming_.clear();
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

/*
 * Brings two players together through an MQTT rendezvous and ICE, then carries the game's UDP
 * between them. Meeting::start binds a loopback socket, the bridge, for the local ENet and starts
 * a thread that runs Inside::run on its own GLib context, serving the MQTT client every
 * rendezvous_beat_ms. The host posts its sealed ICE candidates as a retained offer on the code's
 * topic; a joiner takes that offer and posts an answer. When ICE selects a pair the state becomes
 * met and datagrams pass between bridge and agent. The game's thread reads only state, route,
 * status and notices, under Inside::mutex.
 */
#include "meeting/meeting.h"

#include "meeting/sealed_post.h"

#include <agent.h>
#include <arpa/inet.h>
#include <glib-unix.h>
#include <mosquitto.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sodium.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>

namespace {

// How often the rendezvous is served, and the host posts its offer again
// (so that a late joiner finds a fresh one), and a joiner its answer.
constexpr guint rendezvous_beat_ms = 20;
// Repost periods: the host's retained offer every 20 s, a joiner's answer every 3 s once it has
// the host's offer; both count from last_post_ms.
constexpr std::uint64_t offer_again_ms = 20000;
constexpr std::uint64_t answer_again_ms = 3000;
// A rendezvous that does not answer is tried again after this.
constexpr std::uint64_t reconnect_ms = 2000;
// A rendezvous that took a connection but has not said yes by then is slow.
constexpr std::uint64_t slow_rendezvous_ms = 3000;
// Passed to mosquitto_connect_async as the MQTT keepalive, in seconds.
constexpr int keepalive_s = 20;
// from_game's buffer; recvfrom cuts a longer datagram to this size.
constexpr int largest_datagram = 2048;
// The longest the relay is given to hear that we leave.
constexpr guint close_bound_ms = 500;
// A host name and port written as the lines show them.
std::string place(const std::string &host, int port) {
  return (host.find(':') != std::string::npos ? "[" + host + "]" : host) + ":" +
         std::to_string(port);
}

// The first numeric address of a name, "" when it has none; libnice takes
// its servers by number only.
std::string numeric_address(const std::string &name) {
  // SOCK_DGRAM keeps getaddrinfo from listing each address once per socket type; the first result
  // is taken, IPv4 or IPv6 as the resolver orders them.
  addrinfo hints{};
  hints.ai_socktype = SOCK_DGRAM;
  addrinfo *found = nullptr;
  if (getaddrinfo(name.c_str(), nullptr, &hints, &found) != 0 || !found) return "";
  char text[INET6_ADDRSTRLEN] = "";
  getnameinfo(found->ai_addr, found->ai_addrlen, text, sizeof text, nullptr, 0, NI_NUMERICHOST);
  freeaddrinfo(found);
  return text;
}

// mosquitto_lib_init runs once per process, however many meetings start.
std::once_flag mosquitto_started;

}  // namespace

// Route::none falls out of the switch and gives "".
const char *route_name(Route route) {
  switch (route) {
    case Route::none:
      break;
    case Route::direct:
      return "direct";
    case Route::punched:
      return "punched";
    case Route::relayed:
      return "relayed";
  }
  return "";
}

// Reads "[v6]:port", "[v6]", "name:port" or "name". A text with two or more colons outside
// brackets is taken whole as a host, so "::1" leaves *port as it was. Returns an error text,
// writing nothing; or "" with *host set, and *port set only when a port was written.
std::string parse_server(const std::string &text, std::string *host, int *port) {
  std::string name = text, port_text;
  if (text.starts_with("[")) {
    const std::size_t close = text.find(']');
    if (close == std::string::npos) return "no ']' in '" + text + "'";
    name = text.substr(1, close - 1);
    if (close + 1 < text.size()) {
      if (text[close + 1] != ':') return "':' must follow ']' in '" + text + "'";
      port_text = text.substr(close + 2);
    }
  } else if (const std::size_t colon = text.find(':');
             colon != std::string::npos && text.find(':', colon + 1) == std::string::npos) {
    name = text.substr(0, colon);
    port_text = text.substr(colon + 1);
  }
  if (name.empty()) return "no host in '" + text + "'";
  // A trailing ':' counts as a port written, so "host:" and "[::1]:" are refused rather than taken
  // without one.
  if (!port_text.empty() || (text.size() && text.back() == ':')) {
    int value = 0;
    for (const char c : port_text) {
      // value is checked before each multiply, so it never passes 655359 and cannot overflow:
      // "70000" reaches 70000 and is refused below, while "9999999" is refused at its sixth digit.
      if (c < '0' || c > '9' || value > 65535) return "bad port in '" + text + "'";
      value = value * 10 + (c - '0');
    }
    if (port_text.empty() || value < 1 || value > 65535) return "bad port in '" + text + "'";
    *port = value;
  }
  *host = name;
  return "";
}

std::string parse_turn_server(const std::string &text, MeetingServers *servers) {
  const std::size_t at = text.rfind('@');
  const std::size_t colon = text.find(':');
  if (at == std::string::npos || colon == std::string::npos || colon > at)
    return "a TURN server is USER:PASSWORD@HOST[:PORT], not '" + text + "'";
  servers->turn_user = text.substr(0, colon);
  servers->turn_password = text.substr(colon + 1, at - colon - 1);
  if (servers->turn_user.empty()) return "no TURN user in '" + text + "'";
  return parse_server(text.substr(at + 1), &servers->turn, &servers->turn_port);
}

// Everything the meeting's thread owns. The game's thread reads only what
// the mutex guards.
struct Meeting::Inside {
  MeetingSetup setup;
  std::thread thread;
  GMainContext *context = nullptr;
  GMainLoop *loop = nullptr;

  mutable std::mutex mutex;  // guards the four below
  // Leaves meeting for met (note_route) or failed (fail); fail does nothing after met and
  // note_route nothing after failed, so failed is final.
  MeetingState state = MeetingState::meeting;
  Route route = Route::none;
  std::string status;
  // Oldest first; take_notice pops from the front.
  std::deque<std::string> notices;

  // The meeting's thread alone from here on.
  int bridge = -1;  // the loopback socket ENet talks to
  // The port the kernel chose when start bound the bridge to port 0, read back with getsockname.
  int bridge_port = 0;
  sockaddr_in game{};  // ENet's address on loopback
  // True from the start for the host, whose game port is in setup; a joiner learns ENet's address
  // from its first datagram in from_game.
  bool game_known = false;
  NiceAgent *agent = nullptr;
  // Set by whichever comes first in stop_in_thread: the agent's close callback or the
  // close_bound_ms timer.
  bool agent_closed = false;
  // Set once serve_broker has published the empty retained post after the meeting ended, so it
  // goes out once and stop_in_thread does not repeat it.
  bool offer_taken_down = false;  // the agent's close is over, or its bound
  // The agent's single stream; its one component is numbered 1 in every call.
  guint stream = 0;
  std::string local_description;  // our candidates, once gathered
  CodeKeys keys;
  std::unique_ptr<PostOpener> opener;
  // Eight random bytes drawn in run and carried by each post, so that this side's own posts, which
  // come back on the subscribed topic, are told apart.
  std::array<std::uint8_t, 8> session{};
  // Set once the other side's candidates are parsed. It gates answers, the passing of ENet's
  // datagrams to the agent, and the taking of any further post.
  bool have_remote = false;
  std::array<std::uint8_t, 8> remote_session{};
  std::string remote_description;  // a joiner: the host's offer
  mosquitto *broker = nullptr;
  // At most one of connected and connecting is true; both false means idle, and serve_broker
  // connects again once reconnect_ms has passed since connect_started_ms.
  bool broker_connected = false;
  bool broker_connecting = false;
  // Keep the notices to one per outage and one per slow attempt: cleared only when a connection is
  // accepted.
  bool broker_told_down = false;
  bool broker_told_slow = false;
  // When the last attempt began, or when the last connection was lost.
  std::uint64_t connect_started_ms = 0;
  std::uint64_t last_post_ms = 0;
  // elapsed_ms counts from here, the making of the Inside in start.
  std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();

  std::uint64_t elapsed_ms() const {
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                          std::chrono::steady_clock::now() - started)
                                          .count());
  }
  void set_status(const std::string &line) {
    std::lock_guard lock(mutex);
    status = line;
  }
  void notice(const std::string &line) {
    std::lock_guard lock(mutex);
    notices.push_back(line);
  }
  bool ended() const {
    std::lock_guard lock(mutex);
    return state != MeetingState::meeting;
  }
  // Only the first failure before met counts; a later call, or one after met, changes nothing.
  void fail(const std::string &why) {
    std::lock_guard lock(mutex);
    if (state != MeetingState::meeting) return;
    state = MeetingState::failed;
    status = "Not met: " + why;
    notices.push_back("not met: " + why);
  }
  std::string rendezvous_place() const {
    return place(setup.servers.rendezvous, setup.servers.rendezvous_port);
  }

  void run();
  bool start_agent();
  void connect_broker();
  void serve_broker();
  void post(PostKind kind);
  void read_post(const std::vector<std::uint8_t> &bytes);
  void take_remote(const Post &other);
  void gathered();
  void component_changed(guint state);
  void note_route();
  void from_game();
  void to_game(const char *data, guint size);
  void stop_in_thread();
};

// The agent and the beat are both tied to context, made this thread's default first. A failure of
// the keys, the agent or the client skips the loop and leaves state failed; either way
// stop_in_thread then closes what was made. The loop runs until the destructor quits it.
void Meeting::Inside::run() {
  g_main_context_push_thread_default(context);
  if (!keys_of_code(setup.code, &keys)) {
    fail("cannot draw the keys of the code (libsodium)");
  } else {
    opener = std::make_unique<PostOpener>(keys.key);
    randombytes_buf(session.data(), session.size());
    if (start_agent()) {
      // No client id, so libmosquitto makes one; a clean session; and this as the user data every
      // callback below casts back.
      broker = mosquitto_new(nullptr, true, this);
      if (!broker) {
        fail("cannot make an MQTT client (libmosquitto)");
      } else {
        // Runs inside mosquitto_loop, so on this thread during serve_broker. A refusal clears
        // broker_connecting with broker_connected still false, so serve_broker tries again once
        // reconnect_ms has passed.
        mosquitto_connect_callback_set(broker, [](mosquitto *, void *me, int rc) {
          auto *self = static_cast<Inside *>(me);
          self->broker_connecting = false;
          if (rc != 0) {
            self->notice("the rendezvous at " + self->rendezvous_place() +
                         " refused us: " + mosquitto_connack_string(rc));
            return;
          }
          self->broker_connected = true;
          self->broker_told_down = false;
          if (self->broker_told_slow && !self->ended())
            self->notice("the rendezvous at " + self->rendezvous_place() + " answered at last");
          self->broker_told_slow = false;
          // QoS 1 on the code's topic: this brings the retained offer, the other side's posts and
          // this side's own.
          mosquitto_subscribe(self->broker, nullptr, self->keys.topic.c_str(), 1);
          if (self->ended()) return;
          // Posting on each connection refreshes the offer or answer after a reconnect; post
          // itself refuses an answer before the host's offer is known.
          if (!self->local_description.empty())
            self->post(self->setup.host ? PostKind::offer : PostKind::answer);
          self->set_status(self->setup.host
                               ? "Code " + self->setup.code +
                                     " at the rendezvous, waiting for the other player"
                               : "Looking for code " + self->setup.code + " at the rendezvous");
        });
        mosquitto_message_callback_set(
            broker, [](mosquitto *, void *me, const mosquitto_message *message) {
              auto *self = static_cast<Inside *>(me);
              // A post taken down is empty: nothing to read.
              if (message->payloadlen <= 0) return;
              const auto *bytes = static_cast<const std::uint8_t *>(message->payload);
              self->read_post(std::vector<std::uint8_t>(bytes, bytes + message->payloadlen));
            });
        // Clearing both flags puts serve_broker in its idle branch, which reconnects once
        // reconnect_ms has passed since connect_started_ms.
        mosquitto_disconnect_callback_set(broker, [](mosquitto *, void *me, int) {
          auto *self = static_cast<Inside *>(me);
          self->broker_connected = false;
          self->broker_connecting = false;
        });
        connect_broker();
        // The context holds the source after g_source_unref, so it lives as long as the context.
        GSource *beat = g_timeout_source_new(rendezvous_beat_ms);
        g_source_set_callback(
            beat,
            [](gpointer me) -> gboolean {
              static_cast<Inside *>(me)->serve_broker();
              return G_SOURCE_CONTINUE;
            },
            this, nullptr);
        g_source_attach(beat, context);
        g_source_unref(beat);
        // Blocks until the destructor quits the loop.
        g_main_loop_run(loop);
      }
    }
  }
  stop_in_thread();
  g_main_context_pop_thread_default(context);
}

// Makes the agent on context, so every signal and received datagram below is handled on the
// meeting's thread. A STUN or TURN server whose name does not resolve gives a notice, and the
// agent goes on without it.
bool Meeting::Inside::start_agent() {
  agent = nice_agent_new(context, NICE_COMPATIBILITY_RFC5245);
  if (!agent) {
    fail("cannot start ICE (libnice)");
    return false;
  }
  // The joiner leads the checks; UDP only, as ENet speaks it.
  g_object_set(agent, "controlling-mode", setup.host ? FALSE : TRUE, "ice-tcp", FALSE, nullptr);
  // Checked first, as g_object_set warns on a property the class lacks.
  if (g_object_class_find_property(G_OBJECT_GET_CLASS(agent), "upnp"))
    g_object_set(agent, "upnp", FALSE, nullptr);
  const MeetingServers &servers = setup.servers;
  if (!servers.stun.empty()) {
    const std::string address = numeric_address(servers.stun);
    if (address.empty())
      notice("cannot find the STUN server '" + servers.stun + "'");
    else
      g_object_set(agent, "stun-server", address.c_str(), "stun-server-port",
                   static_cast<guint>(servers.stun_port), nullptr);
  }
  stream = nice_agent_add_stream(agent, 1);
  nice_agent_set_stream_name(agent, stream, "application");
  if (!servers.turn.empty()) {
    const std::string address = numeric_address(servers.turn);
    if (address.empty())
      notice("cannot find the TURN server '" + servers.turn + "'");
    else
      nice_agent_set_relay_info(agent, stream, 1, address.c_str(),
                                static_cast<guint>(servers.turn_port), servers.turn_user.c_str(),
                                servers.turn_password.c_str(), NICE_RELAY_TYPE_TURN_UDP);
  }
  g_signal_connect(
      agent, "candidate-gathering-done",
      G_CALLBACK(+[](NiceAgent *, guint, gpointer me) { static_cast<Inside *>(me)->gathered(); }),
      this);
  g_signal_connect(agent, "component-state-changed",
                   G_CALLBACK(+[](NiceAgent *, guint, guint, guint state, gpointer me) {
                     static_cast<Inside *>(me)->component_changed(state);
                   }),
                   this);
  g_signal_connect(agent, "new-selected-pair-full",
                   G_CALLBACK(+[](NiceAgent *, guint, guint, NiceCandidate *, NiceCandidate *,
                                  gpointer me) { static_cast<Inside *>(me)->note_route(); }),
                   this);
  nice_agent_attach_recv(
      agent, stream, 1, context,
      [](NiceAgent *, guint, guint, guint size, gchar *data, gpointer me) {
        static_cast<Inside *>(me)->to_game(data, size);
      },
      this);
  // Gathering ends with candidate-gathering-done, which calls gathered; it fails at once when no
  // address is found.
  if (!nice_agent_gather_candidates(agent, stream)) {
    fail("ICE found no address of this machine");
    return false;
  }
  // The bridge is watched only once gathering has begun; each time it is readable, from_game
  // empties it.
  GSource *game_source = g_unix_fd_source_new(bridge, G_IO_IN);
  g_source_set_callback(game_source,
                        G_SOURCE_FUNC(+[](gint, GIOCondition, gpointer me) -> gboolean {
                          static_cast<Inside *>(me)->from_game();
                          return G_SOURCE_CONTINUE;
                        }),
                        this, nullptr);
  g_source_attach(game_source, context);
  g_source_unref(game_source);
  return true;
}

// Only starts the connection; the connect callback reports the result. An immediate error leaves
// both flags false with connect_started_ms set, so serve_broker tries again reconnect_ms later.
// broker_told_down keeps the notice to one per outage, while the status line says so every time.
void Meeting::Inside::connect_broker() {
  connect_started_ms = elapsed_ms();
  broker_connecting = true;
  const int rc = mosquitto_connect_async(broker, setup.servers.rendezvous.c_str(),
                                         setup.servers.rendezvous_port, keepalive_s);
  if (rc != MOSQ_ERR_SUCCESS) {
    broker_connecting = false;
    if (!broker_told_down) {
      const std::string why = rc == MOSQ_ERR_ERRNO ? std::string(std::strerror(errno))
                                                   : std::string(mosquitto_strerror(rc));
      notice("cannot reach the rendezvous at " + rendezvous_place() + ": " + why);
      broker_told_down = true;
    }
    set_status("The rendezvous at " + rendezvous_place() + " is down: trying again");
  } else {
    set_status("Reaching the rendezvous at " + rendezvous_place());
  }
}

// Each beat, in order: a joiner past give_up_ms fails; the client is pumped, or restarted after
// reconnect_ms; a host whose meeting ended takes its offer down once; and the offer or answer is
// reposted when its period has passed. A host never gives up here.
void Meeting::Inside::serve_broker() {
  const std::uint64_t now = elapsed_ms();
  if (!ended() && !setup.host && now > static_cast<std::uint64_t>(setup.give_up_ms)) {
    fail(have_remote ? "no way through to the host was found"
                     : "no host with this code at the rendezvous " + rendezvous_place());
    return;
  }
  if (broker_connected || broker_connecting) {
    // A timeout of 0, so the beat never waits on the network.
    const int rc = mosquitto_loop(broker, 0, 1);
    // The flags are tested again: a callback run inside mosquitto_loop may already have cleared
    // them, and then this branch is skipped.
    if (rc != MOSQ_ERR_SUCCESS && (broker_connected || broker_connecting)) {
      const bool was_connected = broker_connected;
      broker_connected = broker_connecting = false;
      if (!broker_told_down && !ended()) {
        notice(was_connected ? "lost the rendezvous at " + rendezvous_place()
                             : "cannot reach the rendezvous at " + rendezvous_place() + ": " +
                                   mosquitto_strerror(rc));
        broker_told_down = true;
      }
      // The next attempt waits reconnect_ms from now: lost at 10000, it is tried again at the
      // first beat after 12000.
      connect_started_ms = now;
      if (!ended())
        set_status("The rendezvous at " + rendezvous_place() + " is down: trying again");
    } else if (broker_connecting && now - connect_started_ms > slow_rendezvous_ms) {
      set_status("The rendezvous at " + rendezvous_place() + " is slow to answer");
      if (!broker_told_slow && !ended()) {
        notice("the rendezvous at " + rendezvous_place() + " is slow to answer");
        broker_told_slow = true;
      }
    }
  } else if (!ended() && now - connect_started_ms > reconnect_ms) {
    // Disconnects before connecting again, whatever state the client was left in.
    mosquitto_disconnect(broker);
    connect_broker();
  }
  // ended() covers both met and failed. An empty retained publish clears the topic's retained
  // message, so no later joiner finds the offer.
  if (broker_connected && setup.host && ended() && !offer_taken_down) {
    // Met: no other joiner should find this host's offer any more.
    mosquitto_publish(broker, nullptr, keys.topic.c_str(), 0, nullptr, 1, true);
    offer_taken_down = true;
  }
  // last_post_ms counts from the last post of either kind: with answer_again_ms at 3000, an answer
  // at 5000 is repeated at the first beat after 8000.
  if (broker_connected && !ended() && !local_description.empty()) {
    if (setup.host && now - last_post_ms > offer_again_ms) post(PostKind::offer);
    if (!setup.host && have_remote && now - last_post_ms > answer_again_ms) post(PostKind::answer);
  }
}

// Posts nothing while disconnected; the connect callback and serve_broker post again later. Only
// the host's offer is retained.
void Meeting::Inside::post(PostKind kind) {
  if (!broker_connected) return;
  // A joiner answers only once it has the host's offer.
  if (kind == PostKind::answer && !have_remote) return;
  Post mine;
  mine.kind = kind;
  mine.sent_ms = wall_clock_ms();
  mine.session = session;
  mine.body = local_description;
  const std::vector<std::uint8_t> sealed = seal_post(mine, keys.key);
  // The host's offer stays at the rendezvous for a joiner who comes later.
  mosquitto_publish(broker, nullptr, keys.topic.c_str(), static_cast<int>(sealed.size()),
                    sealed.data(), 1, kind == PostKind::offer);
  last_post_ms = elapsed_ms();
}

void Meeting::Inside::read_post(const std::vector<std::uint8_t> &bytes) {
  Post post;
  // The opener is given the wall clock with the bytes; any problem it reports becomes a notice and
  // the post is dropped.
  const PostProblem problem = opener->open(bytes, wall_clock_ms(), &post);
  if (problem != PostProblem::none) {
    notice(problem_text(problem));
    return;
  }
  if (post.session == session) return;  // our own, come back
  // The host reads only answers and a joiner only offers; anything else on the topic is skipped.
  const PostKind wanted = setup.host ? PostKind::answer : PostKind::offer;
  if (post.kind != wanted) return;
  if (have_remote) return;  // one other player a meeting
  take_remote(post);
}

// nice_agent_parse_remote_sdp returns the candidates it read. A post with none is dropped with
// have_remote still false, so a later post can still be taken.
void Meeting::Inside::take_remote(const Post &other) {
  // A joiner waits for its own candidates before it reads the host's, so
  // that it can answer at once.
  if (!setup.host && local_description.empty()) {
    // Kept, not parsed: since have_remote stays false, each later offer replaces this one until
    // gathered takes the newest.
    remote_description = other.body;
    remote_session = other.session;
    return;
  }
  if (nice_agent_parse_remote_sdp(agent, other.body.c_str()) <= 0) {
    notice("dropped a post at the rendezvous with no candidates");
    return;
  }
  have_remote = true;
  remote_session = other.session;
  set_status("Met at the rendezvous: finding a way through");
  // The joiner answers at once; the host only waits for the checks the joiner leads.
  if (!setup.host) post(PostKind::answer);
}

// Runs once gathering is done. The host posts its offer now; a joiner that held the host's offer
// takes it now that it can answer.
void Meeting::Inside::gathered() {
  gchar *description = nice_agent_generate_local_sdp(agent);
  local_description = description ? description : "";
  g_free(description);
  if (setup.host) {
    post(PostKind::offer);
  } else if (!remote_description.empty()) {
    Post waiting;
    waiting.kind = PostKind::offer;
    waiting.session = remote_session;
    waiting.body = remote_description;
    take_remote(waiting);
  }
}

// A failed component ends a joiner's meeting, while a host only notes it and its meeting goes on.
void Meeting::Inside::component_changed(guint state) {
  if (state == NICE_COMPONENT_STATE_READY || state == NICE_COMPONENT_STATE_CONNECTED) {
    note_route();
  } else if (state == NICE_COMPONENT_STATE_FAILED) {
    if (!setup.host)
      fail("no way through to the host was found");
    else
      notice("no way through to the joiner was found");
  }
}

// Relayed when either end of the selected pair is a relay, direct when both are host candidates,
// punched otherwise. It may run several times, on state changes and new pairs: the last pair's
// route is kept, but never over failed.
void Meeting::Inside::note_route() {
  NiceCandidate *local = nullptr, *remote = nullptr;
  if (!nice_agent_get_selected_pair(agent, stream, 1, &local, &remote)) return;
  Route way = Route::punched;
  if (local->type == NICE_CANDIDATE_TYPE_RELAYED || remote->type == NICE_CANDIDATE_TYPE_RELAYED)
    way = Route::relayed;
  else if (local->type == NICE_CANDIDATE_TYPE_HOST && remote->type == NICE_CANDIDATE_TYPE_HOST)
    way = Route::direct;
  std::lock_guard lock(mutex);
  if (state == MeetingState::failed) return;
  state = MeetingState::met;
  route = way;
  status = std::string("Met ") + (way == Route::direct    ? "directly"
                                  : way == Route::punched ? "through a punched hole"
                                                          : "through the relay");
}

// Reads until recvfrom finds nothing, as the bridge is nonblocking. Datagrams read before
// have_remote are dropped.
void Meeting::Inside::from_game() {
  char data[largest_datagram];
  for (;;) {
    sockaddr_in from{};
    socklen_t size = sizeof from;
    const ssize_t got =
        recvfrom(bridge, data, sizeof data, 0, reinterpret_cast<sockaddr *>(&from), &size);
    if (got < 0) return;
    // Only this machine's ENet speaks here.
    if (from.sin_family != AF_INET || from.sin_addr.s_addr != htonl(INADDR_LOOPBACK)) continue;
    if (!setup.host) {
      // A joiner learns ENet's address from what it sends, which lets to_game reach it.
      game = from;
      game_known = true;
    }
    if (have_remote) nice_agent_send(agent, stream, 1, static_cast<guint>(got), data);
  }
}

void Meeting::Inside::to_game(const char *data, guint size) {
  // Drops what arrives before ENet's address is known: a joiner's ENet must speak first.
  if (!game_known) return;
  sendto(bridge, data, size, 0, reinterpret_cast<const sockaddr *>(&game), sizeof game);
}

// Runs at the end of run, on the meeting's thread, whatever path led there.
void Meeting::Inside::stop_in_thread() {
  if (broker) {
    if (broker_connected && setup.host && !offer_taken_down) {
      // The offer is taken down: nobody finds a host that left.
      mosquitto_publish(broker, nullptr, keys.topic.c_str(), 0, nullptr, 1, true);
      // Pumped for up to 50 ms so the empty post leaves before the disconnect.
      mosquitto_loop(broker, 50, 1);
    }
    mosquitto_disconnect(broker);
    mosquitto_loop(broker, 0, 1);
    mosquitto_destroy(broker);
    broker = nullptr;
  }
  if (agent) {
    // The relay is told that we leave, for a little while at most, so that
    // it frees the allocation at once.
    bool &closed = agent_closed;
    nice_agent_close_async(
        agent, [](GObject *, GAsyncResult *, gpointer done) { *static_cast<bool *>(done) = true; },
        &closed);
    GSource *bound = g_timeout_source_new(close_bound_ms);
    g_source_set_callback(
        bound,
        [](gpointer done) -> gboolean {
          *static_cast<bool *>(done) = true;
          return G_SOURCE_REMOVE;
        },
        &closed, nullptr);
    g_source_attach(bound, context);
    while (!closed) g_main_context_iteration(context, TRUE);
    // The timer may still be attached when the close finished first; destroying it keeps it from
    // firing later.
    g_source_destroy(bound);
    g_source_unref(bound);
    g_object_unref(agent);
    agent = nullptr;
  }
  // What libnice left to run goes with the context.
  while (g_main_context_iteration(context, FALSE)) {
  }
}

Meeting::Meeting(std::unique_ptr<Inside> inside) : inside_(std::move(inside)) {}

// Fails before any thread exists when no rendezvous is set or the bridge cannot be opened. Binding
// loopback to port 0 lets the kernel pick the port, which getsockname reads back. Everything the
// thread reads is set before it starts.
std::unique_ptr<Meeting> Meeting::start(const MeetingSetup &setup, std::string *error) {
  if (setup.servers.rendezvous.empty()) {
    *error =
        "no rendezvous server is set (--rendezvous HOST, or [online] rendezvous in the "
        "settings file)";
    return nullptr;
  }
  std::call_once(mosquitto_started, [] { mosquitto_lib_init(); });
  auto inside = std::make_unique<Inside>();
  inside->setup = setup;
  inside->bridge = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  if (inside->bridge < 0 ||
      bind(inside->bridge, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
      getsockname(inside->bridge, reinterpret_cast<sockaddr *>(&address), &size) != 0) {
    if (inside->bridge >= 0) ::close(inside->bridge);
    *error = "cannot open a UDP socket on loopback";
    return nullptr;
  }
  inside->bridge_port = ntohs(address.sin_port);
  // The host's game port is known from setup; a joiner waits for ENet's first datagram.
  if (setup.host) {
    inside->game.sin_family = AF_INET;
    inside->game.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    inside->game.sin_port = htons(static_cast<std::uint16_t>(setup.game_port));
    inside->game_known = true;
  }
  // Written before the thread exists, so no lock is needed.
  inside->status = "Reaching the rendezvous at " + inside->rendezvous_place();
  inside->context = g_main_context_new();
  inside->loop = g_main_loop_new(inside->context, FALSE);
  // The thread gets a raw pointer: the Meeting owns the Inside, and its destructor joins the
  // thread before freeing it.
  Inside *raw = inside.get();
  inside->thread = std::thread([raw] { raw->run(); });
  return std::unique_ptr<Meeting>(new Meeting(std::move(inside)));
}

// The quit is queued onto the context and run by the meeting's thread; after join nothing else
// uses the loop, the context or the bridge, so they are freed last.
Meeting::~Meeting() {
  Inside &in = *inside_;
  g_main_context_invoke(
      in.context,
      [](gpointer loop) -> gboolean {
        g_main_loop_quit(static_cast<GMainLoop *>(loop));
        return G_SOURCE_REMOVE;
      },
      in.loop);
  in.thread.join();
  g_main_loop_unref(in.loop);
  g_main_context_unref(in.context);
  ::close(in.bridge);
}

// Each of these getters takes the mutex, as the meeting's thread writes what they read.
MeetingState Meeting::state() const {
  std::lock_guard lock(inside_->mutex);
  return inside_->state;
}

Route Meeting::route() const {
  std::lock_guard lock(inside_->mutex);
  return inside_->route;
}

// No lock: set in start before the thread begins and never written after.
int Meeting::bridge_port() const { return inside_->bridge_port; }

std::string Meeting::status_line() const {
  std::lock_guard lock(inside_->mutex);
  return inside_->status;
}

// Hands out one notice per call, oldest first; false when none waits.
bool Meeting::take_notice(std::string *line) {
  std::lock_guard lock(inside_->mutex);
  if (inside_->notices.empty()) return false;
  *line = inside_->notices.front();
  inside_->notices.pop_front();
  return true;
}

// A bad path in front of a UDP server, for the tests and the bench: takes
// datagrams on one address and passes them to the server, and the server's
// answers back, dropping, delaying (reordering with the jitter) and
// duplicating them as told. Each client gets a socket of its own towards
// the server, so the server tells the clients apart. Stops by itself after
// --seconds, or at SIGTERM or SIGINT, and prints what it carried.
//
//   udp_middle LISTEN_IP:PORT SERVER_IP:PORT [--drop PERCENT] [--duplicate
//              PERCENT] [--delay MS] [--jitter MS] [--seconds S] [--seed N]
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
// Set only by the SIGTERM and SIGINT handlers; the loop checks it on each pass, and poll waits at
// most 100 ms, so a stop is seen within about that long.
volatile sig_atomic_t stopping = 0;
// Once this many clients have sockets, datagrams from any further address are skipped without
// being scheduled or counted as dropped.
constexpr std::size_t most_clients = 16;
// Large enough for any UDP payload, so each recvfrom and recv reads a whole datagram.
constexpr int largest_datagram = 65536;

bool parse_address(const std::string &text, sockaddr_in *address) {
  const std::size_t colon = text.rfind(':');
  if (colon == std::string::npos) return false;
  *address = {};
  address->sin_family = AF_INET;
  address->sin_port = htons(static_cast<std::uint16_t>(std::atoi(text.c_str() + colon + 1)));
  return inet_pton(AF_INET, text.substr(0, colon).c_str(), &address->sin_addr) == 1 &&
         address->sin_port != 0;
}

// One per sending address: server answers that arrive on toward_server go back to address through
// the listening socket.
struct Client {
  sockaddr_in address;
  int toward_server;
};

// One datagram waiting to go out. It owns a copy of the payload, so the shared receive buffer can
// be reused before it is sent.
struct Out {
  int fd;
  sockaddr_in to;
  std::vector<char> bytes;
};

}  // namespace

int main(int argc, char **argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: udp_middle LISTEN_IP:PORT SERVER_IP:PORT [options]\n");
    return 2;
  }
  sockaddr_in listen_at{}, server{};
  if (!parse_address(argv[1], &listen_at) || !parse_address(argv[2], &server)) {
    std::fprintf(stderr, "udp_middle: addresses are IPv4:PORT\n");
    return 2;
  }
  int drop = 0, duplicate = 0, delay = 0, jitter = 0, seconds = 120;
  unsigned seed = 1;
  // Options are read in name and value pairs, so a trailing name with no value is ignored.
  for (int i = 3; i + 1 < argc; i += 2) {
    const std::string name = argv[i];
    const int value = std::atoi(argv[i + 1]);
    if (name == "--drop")
      drop = value;
    else if (name == "--duplicate")
      duplicate = value;
    else if (name == "--delay")
      delay = value;
    else if (name == "--jitter")
      jitter = value;
    else if (name == "--seconds")
      seconds = value;
    else if (name == "--seed")
      seed = static_cast<unsigned>(value);
    else {
      std::fprintf(stderr, "udp_middle: unknown option %s\n", name.c_str());
      return 2;
    }
  }
  signal(SIGTERM, [](int) { stopping = 1; });
  signal(SIGINT, [](int) { stopping = 1; });
  // Non-blocking, so the receive loops below end when recvfrom returns an error on an empty
  // socket.
  const int listening = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0);
  if (listening < 0 ||
      bind(listening, reinterpret_cast<sockaddr *>(&listen_at), sizeof listen_at) != 0) {
    std::perror("udp_middle: bind");
    return 1;
  }
  std::printf("udp_middle: listening on %s\n", argv[1]);
  std::fflush(stdout);

  std::mt19937 draw(seed);
  std::uniform_int_distribution<int> percent(0, 99);
  std::uniform_int_distribution<int> spread(0, jitter);
  std::vector<Client> clients;
  // Ordered by due time, with equal times kept in arrival order. With jitter 0, order is
  // preserved; with jitter, a later datagram can fall due first.
  std::multimap<Clock::time_point, Out> queue;
  long long carried = 0, dropped = 0, duplicated = 0, bytes = 0;
  const auto deadline = Clock::now() + std::chrono::seconds(seconds);
  // Draws once for the drop, once for the duplicate, then once per copy for the spread, so two
  // copies can leave apart. With --drop 10, draws 0 to 9 drop, which is 10 in 100.
  const auto schedule = [&](int fd, const sockaddr_in &to, const char *data, ssize_t size) {
    if (percent(draw) < drop) {
      ++dropped;
      return;
    }
    const int copies = percent(draw) < duplicate ? 2 : 1;
    duplicated += copies - 1;
    for (int copy = 0; copy < copies; ++copy) {
      const auto due = Clock::now() + std::chrono::milliseconds(delay + spread(draw));
      queue.emplace(due, Out{fd, to, std::vector<char>(data, data + size)});
    }
  };
  std::vector<char> data(largest_datagram);
  while (!stopping && Clock::now() < deadline) {
    std::vector<pollfd> fds = {{listening, POLLIN, 0}};
    for (const Client &client : clients) fds.push_back({client.toward_server, POLLIN, 0});
    // Sleeps until the earliest datagram is due, but no longer than 100 ms. A datagram already
    // overdue gives a wait of 0.
    int wait_ms = 100;
    if (!queue.empty()) {
      const auto until =
          std::chrono::duration_cast<std::chrono::milliseconds>(queue.begin()->first - Clock::now())
              .count();
      wait_ms = static_cast<int>(std::max<long long>(0, std::min<long long>(until, wait_ms)));
    }
    poll(fds.data(), fds.size(), wait_ms);
    // From clients, toward the server.
    for (int i = 0; i < 64; ++i) {
      sockaddr_in from{};
      socklen_t size = sizeof from;
      const ssize_t got = recvfrom(listening, data.data(), data.size(), 0,
                                   reinterpret_cast<sockaddr *>(&from), &size);
      if (got < 0) break;
      std::size_t at = 0;
      while (at < clients.size() && (clients[at].address.sin_addr.s_addr != from.sin_addr.s_addr ||
                                     clients[at].address.sin_port != from.sin_port))
        ++at;
      // A new client's socket is pushed at index at, the old size, so the schedule call below uses
      // it.
      if (at == clients.size()) {
        if (clients.size() == most_clients) continue;
        const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0);
        if (fd < 0) continue;
        clients.push_back({from, fd});
      }
      schedule(clients[at].toward_server, server, data.data(), got);
    }
    // From the server, back to each client.
    for (const Client &client : clients) {
      for (int i = 0; i < 64; ++i) {
        const ssize_t got = recv(client.toward_server, data.data(), data.size(), 0);
        if (got < 0) break;
        // Sent from the listening socket, so the client sees the answer coming from the address it
        // sent to.
        schedule(listening, client.address, data.data(), got);
      }
    }
    // Now is taken once here; a datagram due after it waits for the next pass.
    const auto now = Clock::now();
    while (!queue.empty() && queue.begin()->first <= now) {
      const Out &out = queue.begin()->second;
      // A failed sendto is not counted as carried, but the datagram is still removed from the
      // queue.
      if (sendto(out.fd, out.bytes.data(), out.bytes.size(), 0,
                 reinterpret_cast<const sockaddr *>(&out.to), sizeof out.to) >= 0) {
        ++carried;
        bytes += static_cast<long long>(out.bytes.size());
      }
      queue.erase(queue.begin());
    }
  }
  // Datagrams still queued at the stop are not sent and are not counted.
  std::printf("udp_middle: carried %lld datagrams, %lld bytes; dropped %lld; duplicated %lld\n",
              carried, bytes, dropped, duplicated);
  return 0;
}

// Meeting by a code over a network that speaks IPv6 alone: two machines
// (network namespaces this test makes and removes, root needed) with IPv6
// addresses only and the rendezvous on an IPv6 address. They meet, and a
// datagram of the game crosses from the joiner's loopback bridge to the
// host's game port: ENet keeps IPv4 on loopback while the way between the
// machines is IPv6. No display: it stands beside the other meeting tests,
// which start servers in namespaces as it does.
#include "meeting/meeting.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sched.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

bool run(const std::string &command) {
  return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

std::string output_of(const std::string &command) {
  std::string text;
  if (FILE *pipe = popen(command.c_str(), "r")) {
    char chunk[512];
    for (std::size_t got; (got = fread(chunk, 1, sizeof chunk, pipe)) > 0;) text.append(chunk, got);
    pclose(pipe);
  }
  return text;
}

void pause_ms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// Two namespaces on one veth pair with fd31:7::1 and fd31:7::2 and no IPv4
// but loopback's.
struct Ipv6Network {
  Ipv6Network() {
    const std::string tag = "pm_v6_" + std::to_string(getpid() % 100000) + "_";
    host = tag + "a";
    joiner = tag + "b";
    remove();
    const std::vector<std::string> commands = {
        "ip netns add " + host,
        "ip netns add " + joiner,
        "ip -n " + host + " link set lo up",
        "ip -n " + joiner + " link set lo up",
        "ip -n " + host + " link add eth type veth peer name eth netns " + joiner,
        // nodad: usable at once, not after duplicate address detection.
        "ip -n " + host + " addr add fd31:7::1/64 dev eth nodad",
        "ip -n " + joiner + " addr add fd31:7::2/64 dev eth nodad",
        "ip -n " + host + " link set eth up",
        "ip -n " + joiner + " link set eth up",
    };
    for (const std::string &command : commands) {
      if (!run(command)) {
        failed = command;
        return;
      }
    }
    // ICE takes only addresses in use: both links carrying, neither address
    // tentative any more.
    for (int waited = 0; waited < 20000; waited += 100) {
      bool both = true;
      for (const std::string *space : {&host, &joiner})
        both =
            both &&
            output_of("ip -n " + *space + " link show eth").find("LOWER_UP") != std::string::npos &&
            output_of("ip -n " + *space + " -6 addr show dev eth tentative").empty();
      if (both) {
        ready = true;
        return;
      }
      pause_ms(100);
    }
    failed = "the links did not come up";
  }
  ~Ipv6Network() { remove(); }
  void remove() const {
    run("ip netns del " + host);
    run("ip netns del " + joiner);
  }
  std::string host, joiner;
  bool ready = false;
  std::string failed;
};

// Runs make in a thread of its own inside the namespace: every socket and
// thread made there (the meeting's own) belongs to it.
template <typename Make>
auto inside(const std::string &space, Make make) {
  decltype(make()) made{};
  std::thread([&] {
    const int fd = open(("/run/netns/" + space).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0 && setns(fd, CLONE_NEWNET) == 0) made = make();
    if (fd >= 0) close(fd);
  }).join();
  return made;
}

// A UDP socket on the namespace's loopback, as ENet's; its port in *port.
int loopback_socket(int *port) {
  const int fd = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  timeval wait{1, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
  if (bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr *>(&address), &size) != 0)
    return -1;
  *port = ntohs(address.sin_port);
  return fd;
}

TEST(MeetingIpv6Test, TwoMachinesWithIpv6AloneMeetByTheCodeAndCarryTheGame) {
  if (geteuid() != 0) GTEST_SKIP() << "network namespaces need root";
  Ipv6Network net;
  ASSERT_TRUE(net.ready) << "could not run: " << net.failed;
  char folder[] = "/tmp/polarity-v6-XXXXXX";
  ASSERT_TRUE(mkdtemp(folder));
  const std::string conf = std::string(folder) + "/mosquitto.conf";
  std::ofstream(conf) << "listener 1883 fd31:7::1\nallow_anonymous true\npersistence false\n";
  const pid_t broker = fork();
  if (broker == 0) {
    setpgid(0, 0);
    if (!freopen("/dev/null", "w", stderr)) _exit(127);
    execlp("ip", "ip", "netns", "exec", net.host.c_str(), "mosquitto", "-c", conf.c_str(),
           static_cast<char *>(nullptr));
    _exit(127);
  }
  struct Cleanup {
    pid_t pid;
    std::string folder;
    ~Cleanup() {
      kill(pid, SIGTERM);
      waitpid(pid, nullptr, 0);
      run("rm -rf " + folder);
    }
  } cleanup{broker, folder};
  bool listening = false;
  for (int waited = 0; waited < 20000 && !listening; waited += 100) {
    listening =
        !output_of("ip netns exec " + net.host + " ss -Hltn 'sport = :1883' 2>/dev/null").empty();
    if (!listening) pause_ms(100);
  }
  ASSERT_TRUE(listening) << "mosquitto did not start";

  MeetingSetup setup;
  setup.code = "K7QX";
  std::string error;
  ASSERT_EQ(
      parse_server("[fd31:7::1]:1883", &setup.servers.rendezvous, &setup.servers.rendezvous_port),
      "");
  int game_port = 0;
  const int game = inside(net.host, [&] { return loopback_socket(&game_port); });
  ASSERT_GE(game, 0);
  setup.host = true;
  setup.game_port = game_port;
  std::unique_ptr<Meeting> host = inside(net.host, [&] { return Meeting::start(setup, &error); });
  ASSERT_TRUE(host) << error;
  setup.host = false;
  setup.game_port = 0;
  std::unique_ptr<Meeting> joiner =
      inside(net.joiner, [&] { return Meeting::start(setup, &error); });
  ASSERT_TRUE(joiner) << error;
  int sender_port = 0;
  const int sender = inside(net.joiner, [&] { return loopback_socket(&sender_port); });
  ASSERT_GE(sender, 0);

  for (int waited = 0; waited < 60000; waited += 100) {
    if (joiner->state() != MeetingState::meeting) break;
    pause_ms(100);
  }
  std::string notices;
  for (std::string line; joiner->take_notice(&line);) notices += line + "\n";
  ASSERT_EQ(joiner->state(), MeetingState::met) << joiner->status_line() << "\n" << notices;
  EXPECT_EQ(joiner->route(), Route::direct);

  // The joiner's game speaks to its bridge; the host's game hears it. The
  // first datagrams may come before the host's side is ready: sent again.
  sockaddr_in bridge{};
  bridge.sin_family = AF_INET;
  bridge.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bridge.sin_port = htons(static_cast<std::uint16_t>(joiner->bridge_port()));
  const std::string hello = "a game's datagram";
  std::string heard;
  for (int tries = 0; tries < 30 && heard != hello; ++tries) {
    sendto(sender, hello.data(), hello.size(), 0, reinterpret_cast<sockaddr *>(&bridge),
           sizeof bridge);
    char data[64];
    const ssize_t got = recv(game, data, sizeof data, 0);  // a second at most
    if (got > 0) heard.assign(data, static_cast<std::size_t>(got));
  }
  EXPECT_EQ(heard, hello);
  for (int waited = 0; waited < 10000 && host->state() == MeetingState::meeting; waited += 100)
    pause_ms(100);
  EXPECT_EQ(host->route(), Route::direct);
  joiner.reset();
  host.reset();
  close(sender);
  close(game);
}

}  // namespace

// Two real games that meet by a code alone, each in a home network behind a
// router that does NAT, with the rendezvous (mosquitto) and the STUN and
// TURN server (coturn) in a "public" network between the routers: all of
// them network namespaces this test makes and removes. Two cone NATs are
// punched through; a symmetric one (random ports) needs the relay. Both
// record the same game tick for tick, and each recording checks identical.
// Needs root for the namespaces, as CI has.
#include "display_harness.h"
#include "meeting/sealed_post.h"
#include "online_recordings.h"

#include <gtest/gtest.h>
#include <mosquitto.h>

#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

const std::string game_binary = POLARITY_BINARY;
const std::string source_dir = POLARITY_SOURCE_DIR;

constexpr int play_seconds = 12;
const std::string public_address = "10.231.1.1";  // the servers, in the public namespace
const std::string turn_login = "polarity:polarity";

// Runs a command to its end; true when it exits 0.
bool run(const std::string &command) {
  return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

// What a command prints on stdout.
std::string output_of(const std::string &command) {
  std::string text;
  if (FILE *pipe = popen(command.c_str(), "r")) {
    char chunk[512];
    for (std::size_t got; (got = fread(chunk, 1, sizeof chunk, pipe)) > 0;) text.append(chunk, got);
    pclose(pipe);
  }
  return text;
}

// A server run in a namespace until destruction, stopped by its pid.
class Server {
 public:
  Server(const std::string &space, const std::vector<std::string> &args, const std::string &log) {
    std::vector<std::string> all = {"ip", "netns", "exec", space};
    all.insert(all.end(), args.begin(), args.end());
    pid_ = fork();
    if (pid_ == 0) {
      setpgid(0, 0);
      if (!freopen(log.c_str(), "w", stdout) || !freopen(log.c_str(), "a", stderr)) _exit(127);
      std::vector<char *> argv;
      for (std::string &a : all) argv.push_back(a.data());
      argv.push_back(nullptr);
      execvp(argv[0], argv.data());
      _exit(127);
    }
  }
  ~Server() { stop(); }
  // Stops it now (SIGTERM, SIGKILL after 5 s).
  void stop() {
    if (pid_ <= 0) return;
    const pid_t pid = pid_;
    pid_ = -1;
    kill(pid, SIGTERM);
    for (int waited = 0; waited < 5000; waited += 20) {
      if (waitpid(pid, nullptr, WNOHANG) == pid) return;
      pause_ms(20);
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }

 private:
  pid_t pid_ = -1;
};

// Polls until a socket listens on port in the namespace; false after ms.
bool wait_listening(const std::string &space, const char *protocol, int port, int ms) {
  for (int waited = 0; waited < ms; waited += 100) {
    if (!output_of("ip netns exec " + space + " ss -Hln" + protocol +
                   " 'sport = :" + std::to_string(port) + "' 2>/dev/null")
             .empty())
      return true;
    pause_ms(100);
  }
  return false;
}

// The namespaces: home_a - router_a - public - router_b - home_b, named for
// this process so that two runs never meet. Removed on destruction, and any
// left by a run that died with the same names first.
class NatNetworks {
 public:
  explicit NatNetworks(bool symmetric_b) {
    // POLARITY_NETNS_PREFIX: where several people share a machine, each
    // keeps to a prefix of their own.
    const char *prefix = std::getenv("POLARITY_NETNS_PREFIX");
    const std::string tag =
        std::string(prefix && *prefix ? prefix : "pm_") + std::to_string(getpid() % 100000) + "_";
    pub = tag + "pub";
    router_a = tag + "ra";
    router_b = tag + "rb";
    home_a = tag + "ha";
    home_b = tag + "hb";
    remove();
    const auto in = [](const std::string &space, const std::string &command) {
      return "ip netns exec " + space + " " + command;
    };
    // procps's sysctl may be missing; /proc/sys is the namespace's own.
    const std::string forward_on = "sh -c 'echo 1 > /proc/sys/net/ipv4/ip_forward'";
    std::vector<std::string> commands;
    for (const std::string *space : {&pub, &router_a, &router_b, &home_a, &home_b}) {
      commands.push_back("ip netns add " + *space);
      commands.push_back("ip -n " + *space + " link set lo up");
    }
    // Each router: its outside on the public network, its inside on a home.
    const struct {
      const std::string &router, &home;
      int side;
      bool symmetric;
    } homes[] = {{router_a, home_a, 1, false}, {router_b, home_b, 2, symmetric_b}};
    for (const auto &h : homes) {
      const std::string side = std::to_string(h.side);
      const std::string out_net = "10.231." + side + ".", home_net = "10.231.1" + side + ".";
      commands.push_back("ip -n " + pub + " link add p" + side + " type veth peer name wan netns " +
                         h.router);
      commands.push_back("ip -n " + pub + " addr add " + out_net + "1/24 dev p" + side);
      commands.push_back("ip -n " + pub + " link set p" + side + " up");
      commands.push_back("ip -n " + h.router + " addr add " + out_net + "2/24 dev wan");
      commands.push_back("ip -n " + h.router + " link set wan up");
      commands.push_back("ip -n " + h.router + " route add default via " + out_net + "1");
      commands.push_back("ip -n " + h.router + " link add lan type veth peer name eth netns " +
                         h.home);
      commands.push_back("ip -n " + h.router + " addr add " + home_net + "1/24 dev lan");
      commands.push_back("ip -n " + h.router + " link set lan up");
      commands.push_back("ip -n " + h.home + " addr add " + home_net + "2/24 dev eth");
      commands.push_back("ip -n " + h.home + " link set eth up");
      commands.push_back("ip -n " + h.home + " route add default via " + home_net + "1");
      commands.push_back(in(h.router, forward_on));
      commands.push_back(in(h.router, "iptables -t nat -A POSTROUTING -o wan -j MASQUERADE") +
                         (h.symmetric ? " --random-fully" : ""));
      // A home router's firewall: nothing from outside for the router
      // itself. Dropped there, a stray knock leaves no connection behind
      // that would take the port a punched hole needs.
      commands.push_back(in(h.router, "iptables -A INPUT -i wan -j DROP"));
    }
    commands.push_back(in(pub, forward_on));
    // What is sent to a private address out there is lost, not refused at
    // once: coturn gives up a whole allocation on a refused send.
    // So the public network's default way leads to a link where nobody
    // takes them.
    commands.push_back("ip -n " + pub + " link add void type veth peer name hole");
    commands.push_back("ip -n " + pub + " link set hole up");
    commands.push_back("ip -n " + pub + " link set void up");
    commands.push_back("ip -n " + pub + " addr add 10.231.99.1/24 dev void");
    commands.push_back("ip -n " + pub +
                       " neigh add 10.231.99.2 lladdr 02:00:00:00:00:99 dev void nud permanent");
    commands.push_back("ip -n " + pub + " route add default via 10.231.99.2");
    for (const std::string &command : commands) {
      if (!run(command)) {
        failed = command;
        return;
      }
    }
    ready = true;
  }
  ~NatNetworks() { remove(); }

  void remove() const {
    for (const std::string *space : {&home_a, &home_b, &router_a, &router_b, &pub})
      run("ip netns del " + *space);
  }

  std::string pub, router_a, router_b, home_a, home_b;
  bool ready = false;
  std::string failed;  // the command that failed, when not ready
};

struct RouteCase {
  const char *name;
  bool symmetric;     // router b picks a random port for every new peer
  const char *route;  // what both games must say they met by
  // Both reach the relay through a path that drops (one in twenty),
  // duplicates (one in ten), delays by 20 to 60 ms and so reorders their
  // datagrams, each way. Through the relay a datagram crosses it twice.
  bool bad_path = false;
  // The joiner in the host's home, beside it: no router between them.
  bool same_home = false;
};

// Named in the tests' list by its name alone.
void PrintTo(const RouteCase &route, std::ostream *out) { *out << route.name; }

// The bad path's port in the public namespace, in front of the relay's.
constexpr int bad_path_port = 3479;

class MeetingThroughNatTest : public testing::TestWithParam<RouteCase> {};

TEST_P(MeetingThroughNatTest, TheJoinerGivenTheCodeAloneMeetsAndBothRecordTheSameGame) {
  const RouteCase &route = GetParam();
  if (geteuid() != 0) GTEST_SKIP() << "network namespaces need root";
  NatNetworks nets(route.symmetric);
  ASSERT_TRUE(nets.ready) << "could not run: " << nets.failed;
  TempDir scratch;
  const std::string broker_conf = scratch.path() + "/mosquitto.conf";
  std::ofstream(broker_conf) << "listener 1883 0.0.0.0\nallow_anonymous true\npersistence false\n";
  Server broker(nets.pub, {"mosquitto", "-c", broker_conf}, scratch.path() + "/mosquitto.log");
  Server relay(
      nets.pub,
      {"turnserver", "-n", "--listening-ip=" + public_address, "--relay-ip=" + public_address,
       "--listening-port=3478", "--min-port=49152", "--max-port=49407", "--lt-cred-mech",
       "--user=" + turn_login, "--realm=polarity", "--no-tls", "--no-dtls", "--no-cli",
       "--log-file=stdout", "--simple-log", "--pidfile=" + scratch.path() + "/turnserver.pid"},
      scratch.path() + "/turnserver.log");
  ASSERT_TRUE(wait_listening(nets.pub, "t", 1883, 20000)) << "mosquitto did not start";
  ASSERT_TRUE(wait_listening(nets.pub, "u", 3478, 20000)) << "turnserver did not start";
  const std::string middle_log = scratch.path() + "/udp_middle.log";
  std::vector<std::string> middle_args = {POLARITY_UDP_MIDDLE,
                                          public_address + ":" + std::to_string(bad_path_port),
                                          public_address + ":3478",
                                          "--drop",
                                          "5",
                                          "--duplicate",
                                          "10",
                                          "--delay",
                                          "20",
                                          "--jitter",
                                          "40",
                                          "--seconds",
                                          "600"};
  std::unique_ptr<Server> middle;
  if (route.bad_path) {
    middle = std::make_unique<Server>(nets.pub, middle_args, middle_log);
    ASSERT_TRUE(wait_listening(nets.pub, "u", bad_path_port, 20000)) << "udp_middle did not start";
  }
  const std::string relay_at =
      public_address + (route.bad_path ? ":" + std::to_string(bad_path_port) : "");

  VirtualDisplay host_display, join_display;
  ASSERT_TRUE(host_display.ready() && join_display.ready()) << "Xvfb did not start";
  const std::vector<std::string> servers = {"--rendezvous", public_address,
                                            "--stun",       public_address,
                                            "--turn",       turn_login + "@" + relay_at};
  std::vector<std::string> host_args = {"netns",
                                        "exec",
                                        nets.home_a,
                                        game_binary,
                                        "--window",
                                        "--full-flashing",
                                        "--host",
                                        "--code",
                                        "K7QX",
                                        "--record",
                                        scratch.path() + "/host.replay"};
  std::vector<std::string> join_args = {"netns",
                                        "exec",
                                        route.same_home ? nets.home_a : nets.home_b,
                                        game_binary,
                                        "--window",
                                        "--full-flashing",
                                        "--join",
                                        "k7qx",
                                        "--record",
                                        scratch.path() + "/join.replay"};
  host_args.insert(host_args.end(), servers.begin(), servers.end());
  join_args.insert(join_args.end(), servers.begin(), servers.end());

  // A scratch folder each: a game's stdout and stderr are kept in its own.
  TempDir host_scratch, join_scratch;
  GameProcess host("ip", host_display.name(), source_dir, host_scratch, {}, host_args);
  ASSERT_TRUE(wait_for_output(host, "Hosting on UDP port", 20000)) << host.error_output();
  const auto typed = std::chrono::steady_clock::now();
  GameProcess joiner("ip", join_display.name(), source_dir, join_scratch, {}, join_args);
  const std::string met = std::string("Met: ") + route.route;
  const bool joined = wait_for_output(joiner, "Connected: you steer the second magnet", 60000);
  if (const char *keep = std::getenv("POLARITY_MEETING_LOGS")) {
    std::ofstream(std::string(keep) + "/host.err") << host.output() << host.error_output();
    std::ofstream(std::string(keep) + "/join.err") << joiner.output() << joiner.error_output();
    run("cp " + scratch.path() + "/*.log " + keep);
  }
  ASSERT_TRUE(joined) << joiner.output() << joiner.error_output();
  ASSERT_TRUE(wait_for_output(host, "Connected: you steer the first magnet", 10000))
      << host.error_output();
  EXPECT_NE(joiner.output().find(met), std::string::npos) << joiner.output();
  EXPECT_NE(host.output().find(met), std::string::npos) << host.output();
  // For bench/README.md: how long meeting took, and what the way carries.
  const std::string label = route.bad_path ? "relayed through a bad path" : route.route;
  std::printf("%s: from the code to both connected in %lld ms\n", label.c_str(),
              static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                         std::chrono::steady_clock::now() - typed)
                                         .count()));
  const auto bytes_b = [&] {
    const std::string counters = output_of("ip -n " + nets.pub + " -s -j link show p2");
    // Received plus sent on router b's link, as ip's JSON tells them.
    long long total = 0;
    for (const char *key : {"\"bytes\":"}) {
      for (std::size_t at = counters.find(key); at != std::string::npos;
           at = counters.find(key, at + 1))
        total += std::atoll(counters.c_str() + at + std::strlen(key));
    }
    return total;
  };
  const long long bytes_before = bytes_b();
  const auto play_started = std::chrono::steady_clock::now();

  join_display.hold_key("Return", 300);
  ASSERT_TRUE(wait_for_play(host_display, host, host_scratch, 20000)) << host.error_output();
  // Each steers its own magnet, to and fro, until the host has recorded
  // play_seconds of ticks.
  const bool played =
      play_until_recorded(scratch.path() + "/host.replay", play_seconds * 60, [&](int round) {
        host_display.hold_key(round % 2 ? "Left" : "Right", 700);
        join_display.hold_key(round % 2 ? "d" : "a", 700);
        return host.running() && joiner.running();
      });
  ASSERT_TRUE(host.running() && joiner.running()) << host.error_output() << joiner.error_output();
  ASSERT_TRUE(played) << "the host recorded too few ticks";
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - play_started).count();
  std::printf("%s: %.0f bytes/s both ways on router b's outside link while playing\n",
              label.c_str(), static_cast<double>(bytes_b() - bytes_before) / seconds);
  ASSERT_TRUE(quit_with_escape(host_display, host, 5000)) << host.error_output();
  EXPECT_EQ(host.exit_status(), 0);
  ASSERT_TRUE(joiner.wait_exit(20000)) << joiner.error_output();
  EXPECT_EQ(joiner.exit_status(), 0) << joiner.error_output();

  expect_same_online_game(scratch.path() + "/host.replay", scratch.path() + "/join.replay", scratch,
                          (play_seconds - 4) * 60);
  if (route.bad_path) {
    // The game went the bad way, and the way was bad.
    middle->stop();
    std::ifstream log(middle_log);
    const std::string said((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
    long long carried = 0, bytes = 0, dropped = 0, duplicated = 0;
    const std::size_t at = said.find("udp_middle: carried");
    ASSERT_NE(at, std::string::npos) << said;
    ASSERT_EQ(std::sscanf(said.c_str() + at,
                          "udp_middle: carried %lld datagrams, %lld bytes; dropped %lld; "
                          "duplicated %lld",
                          &carried, &bytes, &dropped, &duplicated),
              4)
        << said;
    // For bench/README.md: what the bad path carried.
    std::printf("bad path: %s", said.substr(at).c_str());
    EXPECT_GT(carried, play_seconds * 20) << said;
    EXPECT_GT(dropped, 0) << said;
    EXPECT_GT(duplicated, 0) << said;
  }
}

INSTANTIATE_TEST_SUITE_P(Routes, MeetingThroughNatTest,
                         testing::Values(RouteCase{"TwoConeNats", false, "punched"},
                                         RouteCase{"OneSymmetricNat", true, "relayed"},
                                         RouteCase{"ABadPathToTheRelay", true, "relayed", true},
                                         RouteCase{"OneHome", false, "direct", false, true}),
                         [](const testing::TestParamInfo<RouteCase> &info) {
                           return std::string(info.param.name);
                         });

// A port on loopback free a moment ago, of the given socket type.
int free_port(int type) {
  const int fd = socket(AF_INET, type, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  int port = 0;
  if (bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr *>(&address), &size) == 0)
    port = ntohs(address.sin_port);
  close(fd);
  return port;
}

// A rendezvous that is down: the host says so and still takes a joiner the
// direct way; a joiner by the code says so and quits cleanly on ESC.
TEST(MeetingFaultTest, ARendezvousDownIsToldAndTheDirectWayStillWorks) {
  VirtualDisplay host_display, join_display;
  ASSERT_TRUE(host_display.ready() && join_display.ready()) << "Xvfb did not start";
  TempDir host_scratch, join_scratch, code_scratch;
  const int port = free_port(SOCK_DGRAM);
  const std::string down = "127.0.0.1:" + std::to_string(free_port(SOCK_STREAM));
  GameProcess host(
      game_binary, host_display.name(), source_dir, host_scratch, {},
      {"--window", "--host", std::to_string(port), "--code", "ACEF", "--rendezvous", down});
  ASSERT_TRUE(wait_for_output(host, "Hosting on UDP port", 20000)) << host.error_output();
  GameProcess joiner(game_binary, join_display.name(), source_dir, join_scratch, {},
                     {"--window", "--join", "127.0.0.1:" + std::to_string(port), "--code", "ACEF"});
  ASSERT_TRUE(wait_for_output(joiner, "Connected: you steer the second magnet", 20000))
      << joiner.error_output();
  ASSERT_TRUE(wait_for_output(host, "Connected: you steer the first magnet", 10000))
      << host.error_output();
  EXPECT_TRUE(wait_for_error(host, "cannot reach the rendezvous at " + down, 20000))
      << host.error_output();
  ASSERT_TRUE(quit_with_escape(join_display, joiner, 10000));
  EXPECT_EQ(joiner.exit_status(), 0);
  ASSERT_TRUE(quit_with_escape(host_display, host, 10000));
  EXPECT_EQ(host.exit_status(), 0);

  GameProcess by_code(game_binary, join_display.name(), source_dir, code_scratch, {},
                      {"--window", "--join", "ACEF", "--rendezvous", down});
  EXPECT_TRUE(wait_for_error(by_code, "cannot reach the rendezvous at " + down, 20000))
      << by_code.error_output();
  ASSERT_TRUE(quit_with_escape(join_display, by_code, 10000)) << by_code.error_output();
  EXPECT_EQ(by_code.exit_status(), 0);
  // A joiner by code with no rendezvous at all is told at once.
  GameProcess nowhere(game_binary, join_display.name(), source_dir, code_scratch, {},
                      {"--window", "--join", "ACEF"});
  ASSERT_TRUE(nowhere.wait_exit(20000));
  EXPECT_EQ(nowhere.exit_status(), 1);
  EXPECT_NE(nowhere.error_output().find("no rendezvous server is set"), std::string::npos)
      << nowhere.error_output();
}

// Leaves posts at an MQTT broker on loopback as a stranger would; true
// when the broker took them all.
bool post_at(int port, const std::string &topic,
             const std::vector<std::vector<std::uint8_t>> &posts) {
  mosquitto_lib_init();
  mosquitto *client = mosquitto_new(nullptr, true, nullptr);
  bool done = client && mosquitto_connect(client, "127.0.0.1", port, 10) == MOSQ_ERR_SUCCESS;
  // The last stays there for whoever comes later.
  for (std::size_t i = 0; done && i < posts.size(); ++i)
    done = mosquitto_publish(client, nullptr, topic.c_str(), static_cast<int>(posts[i].size()),
                             posts[i].data(), 1, i + 1 == posts.size()) == MOSQ_ERR_SUCCESS;
  for (int i = 0; done && i < 20; ++i) mosquitto_loop(client, 50, 1);
  if (client) {
    mosquitto_disconnect(client);
    mosquitto_destroy(client);
  }
  mosquitto_lib_cleanup();
  return done;
}

// mosquitto on a free port of loopback, stopped by its pid on destruction.
struct LoopbackBroker {
  explicit LoopbackBroker(const TempDir &scratch) : port(free_port(SOCK_STREAM)) {
    const std::string conf = scratch.path() + "/mosquitto.conf";
    std::ofstream(conf) << "listener " << port
                        << " 127.0.0.1\nallow_anonymous true\npersistence false\n";
    pid = fork();
    if (pid == 0) {
      setpgid(0, 0);
      if (!freopen((scratch.path() + "/mosquitto.log").c_str(), "w", stderr)) _exit(127);
      execlp("mosquitto", "mosquitto", "-c", conf.c_str(), static_cast<char *>(nullptr));
      _exit(127);
    }
  }
  ~LoopbackBroker() {
    if (pid <= 0) return;
    // A broker held still hears SIGTERM only once it goes on.
    kill(pid, SIGCONT);
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
  }
  // Polls until the broker listens; false after 20 s.
  bool listening() const {
    for (int waited = 0; pid > 0 && waited < 20000; waited += 100) {
      if (!output_of("ss -Hltn 'sport = :" + std::to_string(port) + "' 2>/dev/null").empty())
        return true;
      pause_ms(100);
    }
    return false;
  }
  int port;
  pid_t pid = -1;
};

// A rendezvous that holds its answers back: both games say it is slow, and
// meet once it answers.
TEST(MeetingFaultTest, ASlowRendezvousIsToldAndTheGamesMeetOnceItAnswers) {
  TempDir scratch;
  const LoopbackBroker broker(scratch);
  ASSERT_TRUE(broker.listening());
  // Held still: the connection is taken by the kernel, the answer waits.
  ASSERT_EQ(kill(broker.pid, SIGSTOP), 0);
  VirtualDisplay host_display, join_display;
  ASSERT_TRUE(host_display.ready() && join_display.ready()) << "Xvfb did not start";
  TempDir host_scratch, join_scratch;
  const std::string rendezvous = "127.0.0.1:" + std::to_string(broker.port);
  GameProcess host(game_binary, host_display.name(), source_dir, host_scratch, {},
                   {"--window", "--host", std::to_string(free_port(SOCK_DGRAM)), "--code", "HJKM",
                    "--rendezvous", rendezvous});
  GameProcess joiner(game_binary, join_display.name(), source_dir, join_scratch, {},
                     {"--window", "--join", "HJKM", "--rendezvous", rendezvous});
  const std::string slow = "the rendezvous at " + rendezvous + " is slow to answer";
  EXPECT_TRUE(wait_for_error(host, slow, 30000)) << host.error_output();
  EXPECT_TRUE(wait_for_error(joiner, slow, 30000)) << joiner.error_output();
  ASSERT_EQ(kill(broker.pid, SIGCONT), 0);
  ASSERT_TRUE(wait_for_output(joiner, "Connected: you steer the second magnet", 60000))
      << joiner.error_output();
  EXPECT_NE(joiner.output().find("Met: direct"), std::string::npos) << joiner.output();
  const std::string answered = "the rendezvous at " + rendezvous + " answered at last";
  EXPECT_TRUE(wait_for_error(joiner, answered, 10000)) << joiner.error_output();
  EXPECT_TRUE(wait_for_error(host, answered, 10000)) << host.error_output();
  ASSERT_TRUE(quit_with_escape(host_display, host, 10000));
  EXPECT_EQ(host.exit_status(), 0);
  ASSERT_TRUE(joiner.wait_exit(20000));
  EXPECT_EQ(joiner.exit_status(), 0) << joiner.error_output();
}

// A rendezvous that carries forged, stale, replayed and malformed posts at
// the code's own place: the joiner drops them with a line, and meets the
// host all the same.
TEST(MeetingFaultTest, ForgedStaleAndMalformedPostsAreDroppedAndTheGamesStillMeet) {
  TempDir scratch;
  const LoopbackBroker broker(scratch);
  ASSERT_TRUE(broker.listening());
  const int port = broker.port;
  CodeKeys keys, wrong;
  ASSERT_TRUE(keys_of_code("ACEF", &keys) && keys_of_code("ACEH", &wrong));
  Post offer;
  offer.kind = PostKind::offer;
  offer.sent_ms = wall_clock_ms();
  offer.body = "not a description at all";
  Post stale = offer;
  stale.sent_ms -= 10 * freshest_post_ms;
  const std::vector<std::uint8_t> sealed_stale = seal_post(stale, keys.key);
  ASSERT_TRUE(post_at(port, keys.topic,
                      {{1, 2, 3},
                       sealed_stale,
                       seal_post(offer, keys.key),
                       sealed_stale,
                       seal_post(offer, wrong.key)}));

  VirtualDisplay host_display, join_display;
  ASSERT_TRUE(host_display.ready() && join_display.ready()) << "Xvfb did not start";
  TempDir host_scratch, join_scratch;
  const std::string rendezvous = "127.0.0.1:" + std::to_string(port);
  GameProcess joiner(game_binary, join_display.name(), source_dir, join_scratch, {},
                     {"--window", "--join", "ACEF", "--rendezvous", rendezvous});
  for (int waited = 0; waited < 30000; waited += 100) {
    if (joiner.error_output().find("not sealed with this code") != std::string::npos) break;
    ASSERT_TRUE(joiner.running()) << joiner.error_output();
    pause_ms(100);
  }
  EXPECT_NE(
      joiner.error_output().find("dropped a post at the rendezvous not sealed with this code"),
      std::string::npos)
      << joiner.error_output();
  // More of them while the joiner waits: each dropped, none taken.
  ASSERT_TRUE(post_at(
      port, keys.topic,
      {std::vector<std::uint8_t>(largest_post + 1, 9), sealed_stale, seal_post(offer, wrong.key)}));
  GameProcess host(game_binary, host_display.name(), source_dir, host_scratch, {},
                   {"--window", "--host", std::to_string(free_port(SOCK_DGRAM)), "--code", "ACEF",
                    "--rendezvous", rendezvous});
  ASSERT_TRUE(wait_for_output(joiner, "Connected: you steer the second magnet", 60000))
      << joiner.error_output();
  EXPECT_NE(joiner.output().find("Met: direct"), std::string::npos) << joiner.output();
  for (const char *line : {"dropped a malformed post", "dropped an old post"})
    EXPECT_TRUE(wait_for_error(joiner, line, 10000)) << line << " in " << joiner.error_output();
  ASSERT_TRUE(quit_with_escape(host_display, host, 10000));
  EXPECT_EQ(host.exit_status(), 0);
  ASSERT_TRUE(joiner.wait_exit(20000));
  EXPECT_EQ(joiner.exit_status(), 0) << joiner.error_output();
}

}  // namespace

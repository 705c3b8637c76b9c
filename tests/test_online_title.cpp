// The words over the online title screen, in each state of the connection,
// and those a host shows once its joiner has left.
#include "netplay/online_title.h"

#include "command_line/command_line.h"
#include "game_fixture.h"
#include "netplay/enet_link.h"
#include "netplay/rules_identity.h"
#include "pictures/picture_digest.h"

#include <allegro.h>
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

TitleView host_view(LinkState state) {
  TitleView view;
  view.host = true;
  view.port = 7766;
  view.code = "K7QXA";
  view.addresses = {"192.168.1.20", "10.0.0.5"};
  view.state = state;
  view.round_trip_ms = 23;
  view.start_key = "ENTER";
  view.quit_key = "ESC";
  return view;
}

TitleView join_view(LinkState state) {
  TitleView view = host_view(state);
  view.host = false;
  view.addresses.clear();
  view.target = "192.168.1.20:7766";
  return view;
}

TEST(OnlineTitleTest, TheLinesSayTheStateTheMagnetAndTheKeys) {
  struct Case {
    const char *what;
    TitleView view;
    std::vector<std::string> lines;
  };
  TitleView asked = join_view(LinkState::connected);
  asked.start_asked = true;
  TitleView refused = join_view(LinkState::refused);
  refused.notice = "refused by the host: wrong code";
  TitleView no_keys = host_view(LinkState::connected);
  no_keys.start_key = no_keys.quit_key = "";
  const std::vector<Case> cases = {
      {"host waiting",
       host_view(LinkState::waiting),
       {"Hosting on UDP port 7766, code K7QXA", "This machine: 192.168.1.20, 10.0.0.5",
        "Waiting for the other player", "You steer the first magnet", "ESC quits"}},
      {"host connected",
       host_view(LinkState::connected),
       {"Hosting on UDP port 7766, code K7QXA", "This machine: 192.168.1.20, 10.0.0.5",
        "Connected, round trip 23 ms", "You steer the first magnet",
        "ENTER starts the game on both machines, ESC quits"}},
      {"joiner connecting",
       join_view(LinkState::connecting),
       {"Joining 192.168.1.20:7766 with code K7QXA", "Connecting", "You steer the second magnet",
        "ESC quits"}},
      {"joiner asked to start",
       asked,
       {"Joining 192.168.1.20:7766 with code K7QXA", "Connected, round trip 23 ms",
        "You steer the second magnet", "Starting, ESC quits"}},
      {"joiner refused",
       refused,
       {"Joining 192.168.1.20:7766 with code K7QXA", "Not connected", "You steer the second magnet",
        "ESC quits", "Refused by the host: wrong code"}},
      {"keys set to none",
       no_keys,
       {"Hosting on UDP port 7766, code K7QXA", "This machine: 192.168.1.20, 10.0.0.5",
        "Connected, round trip 23 ms", "You steer the first magnet", ""}},
  };
  for (const Case &c : cases) EXPECT_EQ(title_lines(c.view), c.lines) << c.what;
}

// Whether the screen shows `line` as the online title draws its lines:
// white in the font, centred, on a black band. Every pixel of the line's
// box must match, so other words at that place do not pass.
bool screen_shows_line(const std::string &line) {
  const int width = text_length(font, line.c_str()), height = text_height(font);
  BITMAP *words = create_bitmap_ex(32, width, height);
  if (!words) return false;
  clear_to_color(words, makecol(0, 0, 0));
  textout_ex(words, font, line.c_str(), 0, 0, makecol(255, 255, 255), -1);
  const int left = screen->w / 2 - width / 2;
  bool found = false;
  for (int top = 0; !found && top + height <= screen->h; ++top) {
    bool same = true;
    for (int y = 0; same && y < height; ++y)
      for (int x = 0; same && x < width; ++x)
        same = pixel(screen, left + x, top + y) == pixel(words, x, y);
    found = same;
  }
  destroy_bitmap(words);
  return found;
}

// A UDP port free on 127.0.0.1 a moment ago, 0 when none was found.
int free_udp_port() {
  const int socket_fd = socket(AF_INET, SOCK_DGRAM, 0);
  if (socket_fd < 0) return 0;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  int port = 0;
  if (bind(socket_fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0 &&
      getsockname(socket_fd, reinterpret_cast<sockaddr *>(&address), &size) == 0)
    port = ntohs(address.sin_port);
  close(socket_fd);
  return port;
}

// What a player at the host's screen sees while one joiner comes and goes:
// the host's own online title runs, and each of its screen beats is one
// step of this script, which plays the joiner over loopback and reads the
// host's screen.
struct HostWatch {
  enum class Step { before_joiner, joined, left, done };
  Step step = Step::before_joiner;
  int port = 0;
  std::unique_ptr<EnetLink> joiner;
  std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
  bool waiting_before = false, joiner_taken = false, waiting_after = false;
  std::string error;
};
HostWatch *watch = nullptr;

// Generous for a busy machine: loopback answers within milliseconds.
constexpr auto watch_bound = std::chrono::seconds(30);

void host_beat(unsigned) {
  // One beat of the title passes.
  ++screen_beats;
  ++timer_beats;
  HostWatch &w = *watch;
  if (w.joiner) w.joiner->service();
  switch (w.step) {
    case HostWatch::Step::before_joiner:
      if (screen_shows_line("Waiting for the other player")) {
        w.waiting_before = true;
        LinkSetup setup;
        const std::string version = version_text();
        setup.credentials.version = version.substr(version.find(' ') + 1);
        setup.credentials.code = "ACEF";
        setup.credentials.pictures = pictures_digest();
        setup.credentials.rules = rules_identity();
        setup.seed = 7;
        w.joiner = EnetLink::join("127.0.0.1", w.port, setup, &w.error);
        w.step = w.joiner ? HostWatch::Step::joined : HostWatch::Step::done;
      }
      break;
    case HostWatch::Step::joined:
      // In once the host no longer says it waits; then the joiner leaves.
      if (w.joiner->connected() && !screen_shows_line("Waiting for the other player")) {
        w.joiner_taken = true;
        w.joiner.reset();
        w.step = HostWatch::Step::left;
      }
      break;
    case HostWatch::Step::left:
      if (screen_shows_line("Waiting for the other player")) {
        w.waiting_after = true;
        w.step = HostWatch::Step::done;
      }
      break;
    case HostWatch::Step::done:
      break;
  }
  // ESC on the host once done, or once the bound is over.
  if (w.step == HostWatch::Step::done || std::chrono::steady_clock::now() - w.started > watch_bound)
    key[KEY_ESC] = 1;
  // The host's link hears the joiner between two beats.
  std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

class HostTitleTest : public GameTest {
 protected:
  void SetUp() override {
    GameTest::SetUp();
    // No settings file of this machine's user is read.
    char folder[] = "/tmp/polarity-host-title-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    folder_ = folder;
    const char *config_home = std::getenv("XDG_CONFIG_HOME");
    had_config_home_ = config_home != nullptr;
    if (had_config_home_) config_home_ = config_home;
    setenv("XDG_CONFIG_HOME", folder_.c_str(), 1);
  }
  void TearDown() override {
    if (had_config_home_)
      setenv("XDG_CONFIG_HOME", config_home_.c_str(), 1);
    else
      unsetenv("XDG_CONFIG_HOME");
    rmdir(folder_.c_str());
    key[KEY_ESC] = 0;
    watch = nullptr;
    GameTest::TearDown();
  }
  std::string folder_, config_home_;
  bool had_config_home_ = false;
};

// A host whose joiner left says again that it waits for the other player,
// not that it is not connected: the next joiner is welcome.
TEST_F(HostTitleTest, AfterItsJoinerLeftTheHostSaysItWaitsAgain) {
  HostWatch w;
  w.port = free_udp_port();
  ASSERT_GT(w.port, 0);
  watch = &w;
  sleep_until_beat = host_beat;
  CommandLine line;
  line.net = NetRole::host;
  line.port = w.port;
  line.code = "ACEF";
  EXPECT_EQ(run_online(line), 0);
  EXPECT_TRUE(w.waiting_before) << "the host never said it waits";
  ASSERT_TRUE(w.joiner_taken) << "the joiner never got in " << w.error;
  EXPECT_TRUE(w.waiting_after) << "after the joiner left the host does not say it waits again"
                               << (screen_shows_line("Not connected") ? ": Not connected" : "");
}

}  // namespace

// The words over the online title screen, in each state of the connection.
#include "netplay/online_title.h"

#include <gtest/gtest.h>

#include <string>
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

}  // namespace

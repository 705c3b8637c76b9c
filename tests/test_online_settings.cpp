// The [online] section of the settings file names the servers of meeting by
// a code, below what the command line names, and a wrong value is told and
// left out.
#include "meeting/online_settings.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

namespace {

TEST(OnlineSettingsTest, TheSectionFillsWhatTheCommandLineLeftOpen) {
  const std::string path = testing::TempDir() + "/online-settings-" +
                           std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                           ".cfg";
  std::ofstream(path) << "[keys]\nstart = ENTER\nturn = nonsense\n"
                      << "# the servers\n[Online]\n  Rendezvous = [fd31::7]:1884 \n"
                      << "stun = stun.example.org\nturn = broken\nturn = u:p@relay.example.org\n"
                      << "colour = blue\n";
  MeetingServers servers;
  std::vector<std::string> problems = read_online_settings(path, {}, &servers);
  EXPECT_EQ(servers.rendezvous, "fd31::7");
  EXPECT_EQ(servers.rendezvous_port, 1884);
  EXPECT_EQ(servers.stun, "stun.example.org");
  EXPECT_EQ(servers.stun_port, default_stun_port);
  EXPECT_EQ(servers.turn, "relay.example.org");
  EXPECT_EQ(servers.turn_user, "u");
  EXPECT_EQ(servers.turn_password, "p");
  // The broken turn line and the unknown name, each with its line number;
  // nothing from [keys].
  ASSERT_EQ(problems.size(), 2u);
  EXPECT_NE(problems[0].find(":8: [online] turn: "), std::string::npos) << problems[0];
  EXPECT_NE(problems[1].find(":10: [online] colour: "), std::string::npos) << problems[1];

  // What the command line gave stays.
  MeetingServers given;
  given.rendezvous = "cli.example.org";
  problems = read_online_settings(path, {true, false, false}, &given);
  EXPECT_EQ(given.rendezvous, "cli.example.org");
  EXPECT_EQ(given.rendezvous_port, default_rendezvous_port);
  EXPECT_EQ(given.stun, "stun.example.org");

  // No file: nothing changes, nothing is said.
  MeetingServers none;
  EXPECT_TRUE(read_online_settings(path + ".missing", {}, &none).empty());
  EXPECT_TRUE(none.rendezvous.empty());
  std::remove(path.c_str());
}

}  // namespace

// The command line: every option, and each way an argument can be wrong.
#include "command_line/command_line.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// The result of one parse: problem holds the message for a rejected line, and every accepted line
// in these tests leaves it empty.
struct Parsed {
  std::string problem;
  CommandLine line;
};

// Takes the arguments by value and puts "polarity" in front as the program name, so the parser
// sees them where they would stand after argv[0]; the count passed is the size after that insert.
Parsed parse(std::vector<const char *> args) {
  args.insert(args.begin(), "polarity");
  Parsed parsed;
  parsed.problem = parse_command_line(static_cast<int>(args.size()), args.data(), &parsed.line);
  return parsed;
}

// Every accepted form, checked for its action and the window and scale it leaves; a scale of 0
// stands for no --scale given.
TEST(CommandLineTest, GoodLinesGiveTheirAction) {
  struct Case {
    std::vector<const char *> args;
    Action action;
    bool window;
    int scale;
  };
  // The later of --window and --fullscreen wins, and "--scale=16" gives the same as "--scale 16";
  // --check turns a replay into the check action.
  const std::vector<Case> cases = {
      {{}, Action::play, false, 0},
      {{"--help"}, Action::help, false, 0},
      {{"-h"}, Action::help, false, 0},
      {{"--version"}, Action::version, false, 0},
      {{"--window"}, Action::play, true, 0},
      {{"--window", "--fullscreen"}, Action::play, false, 0},
      {{"--scale", "3"}, Action::play, false, 3},
      {{"--scale=16", "--window"}, Action::play, true, 16},
      {{"--keys"}, Action::keys, false, 0},
      {{"--replay", "a.replay"}, Action::replay, false, 0},
      {{"--replay", "a.replay", "--check"}, Action::check, false, 0},
      {{"--record=b.replay"}, Action::play, false, 0},
      // Help wins over whatever follows it, even a wrong argument.
      {{"--help", "--bogus"}, Action::help, false, 0},
  };
  for (const Case &c : cases) {
    const Parsed parsed = parse(c.args);
    // Each failure is labelled by the first argument only, "(none)" for the empty line.
    const std::string what = c.args.empty() ? "(none)" : c.args[0];
    EXPECT_EQ(parsed.problem, "") << what;
    EXPECT_EQ(parsed.line.action, c.action) << what;
    EXPECT_EQ(parsed.line.window, c.window) << what;
    EXPECT_EQ(parsed.line.scale, c.scale) << what;
  }
  // The fields that are not in Case are checked here one by one; --partner only sets its flag and
  // leaves the action at play.
  EXPECT_EQ(parse({"--replay", "a.replay"}).line.replay, "a.replay");
  EXPECT_EQ(parse({"--record=b.replay"}).line.record, "b.replay");
  EXPECT_TRUE(parse({"--partner", "--window"}).line.partner);
  EXPECT_EQ(parse({"--partner"}).line.action, Action::play);
  EXPECT_FALSE(parse({"--window"}).line.partner);
}

// Each wrong line must give exactly this message, word for word, so a change to any message text
// has to be made here as well.
TEST(CommandLineTest, WrongLinesNameWhatIsWrong) {
  struct Case {
    std::vector<const char *> args;
    std::string problem;
  };
  // The scale must be a plain whole number from 1 to 16: a trailing letter or a minus sign is
  // refused like 0 or 99. "--scale=" with nothing after it is an empty value, refused by range,
  // while "--scale" at the end has no value at all.
  const std::vector<Case> cases = {
      {{"--bogus"}, "unknown option '--bogus'"},
      {{"-x"}, "unknown option '-x'"},
      {{"stray"}, "unexpected argument 'stray'"},
      {{"--scale"}, "option '--scale' needs a value"},
      {{"--scale", "0"}, "--scale takes a whole number from 1 to 16, not '0'"},
      {{"--scale", "99"}, "--scale takes a whole number from 1 to 16, not '99'"},
      {{"--scale", "x"}, "--scale takes a whole number from 1 to 16, not 'x'"},
      {{"--scale", "2x"}, "--scale takes a whole number from 1 to 16, not '2x'"},
      {{"--scale", "-2"}, "--scale takes a whole number from 1 to 16, not '-2'"},
      {{"--scale="}, "--scale takes a whole number from 1 to 16, not ''"},
      {{"--window=yes"}, "option '--window' takes no value"},
      {{"--partner=no"}, "option '--partner' takes no value"},
      {{"--replay"}, "option '--replay' needs a value"},
      {{"--record="}, "option '--record' needs a file name"},
      {{"--check"}, "--check goes with --replay FILE"},
      {{"--replay", "a", "--record", "b"}, "--record and --replay cannot go together"},
  };
  for (const Case &c : cases) EXPECT_EQ(parse(c.args).problem, c.problem) << c.args[0];
}

}  // namespace

namespace {

// The online options: the role, the address split into host and port, the code, and the network
// settings, with the action staying play.
TEST(CommandLineTest, OnlineLinesGiveRoleAddressAndNetworkSettings) {
  struct Case {
    std::vector<const char *> args;
    NetRole net;
    std::string host;
    int port;
    std::string code;
    int input_delay, lag, jitter, loss;
  };
  // Left out, the port is 7766, the input delay 1 and lag, jitter and loss 0. A code is
  // upper-cased ("ac3e" becomes "AC3E"), a bracketed IPv6 address loses its brackets and may carry
  // a port, and a bare one such as "fe80::1" is all host.
  const std::vector<Case> cases = {
      {{}, NetRole::none, "", 7766, "", 1, 0, 0, 0},
      {{"--host"}, NetRole::host, "", 7766, "", 1, 0, 0, 0},
      {{"--host", "1"}, NetRole::host, "", 1, "", 1, 0, 0, 0},
      {{"--host", "65535"}, NetRole::host, "", 65535, "", 1, 0, 0, 0},
      {{"--host=7000", "--window"}, NetRole::host, "", 7000, "", 1, 0, 0, 0},
      // A port is optional: an option after --host is not one.
      {{"--host", "--code", "ac3e"}, NetRole::host, "", 7766, "AC3E", 1, 0, 0, 0},
      {{"--join", "example.org", "--code", "XYW79"},
       NetRole::join,
       "example.org",
       7766,
       "XYW79",
       1,
       0,
       0,
       0},
      {{"--join=10.0.0.2:9000", "--code=hjkmn"},
       NetRole::join,
       "10.0.0.2",
       9000,
       "HJKMN",
       1,
       0,
       0,
       0},
      {{"--join", "[::1]:65535", "--code", "ACEF"},
       NetRole::join,
       "::1",
       65535,
       "ACEF",
       1,
       0,
       0,
       0},
      {{"--join", "[fe80::1]", "--code", "ACEF"},
       NetRole::join,
       "fe80::1",
       7766,
       "ACEF",
       1,
       0,
       0,
       0},
      // A bare IPv6 address has no port.
      {{"--join", "fe80::1", "--code", "ACEF"}, NetRole::join, "fe80::1", 7766, "ACEF", 1, 0, 0, 0},
      {{"--host", "--input-delay", "0", "--net-lag", "50", "--net-jitter", "10", "--net-loss", "3"},
       NetRole::host,
       "",
       7766,
       "",
       0,
       50,
       10,
       3},
      {{"--host", "--input-delay=4", "--net-lag=2000", "--net-jitter=1000", "--net-loss=100"},
       NetRole::host,
       "",
       7766,
       "",
       4,
       2000,
       1000,
       100},
  };
  for (const Case &c : cases) {
    const Parsed parsed = parse(c.args);
    // As above, a failure names only the first argument.
    const std::string what = c.args.empty() ? "(none)" : c.args[0];
    EXPECT_EQ(parsed.problem, "") << what;
    EXPECT_EQ(parsed.line.action, Action::play) << what;
    EXPECT_EQ(parsed.line.net, c.net) << what;
    EXPECT_EQ(parsed.line.join_host, c.host) << what;
    EXPECT_EQ(parsed.line.port, c.port) << what;
    EXPECT_EQ(parsed.line.code, c.code) << what;
    EXPECT_EQ(parsed.line.input_delay, c.input_delay) << what;
    // Given, the delay stays; not given, it adapts.
    const bool given = std::any_of(c.args.begin(), c.args.end(), [](const auto &arg) {
      return std::string(arg).starts_with("--input-delay");
    });
    EXPECT_EQ(parsed.line.input_delay_given, given) << what;
    EXPECT_EQ(parsed.line.net_lag, c.lag) << what;
    EXPECT_EQ(parsed.line.net_jitter, c.jitter) << what;
    EXPECT_EQ(parsed.line.net_loss, c.loss) << what;
  }
}

// The ways an online line can be wrong, each with its exact message.
TEST(CommandLineTest, WrongOnlineLinesNameWhatIsWrong) {
  struct Case {
    std::vector<const char *> args;
    std::string problem;
  };
  // The port message is shared by --host and --join, each putting its own name in front.
  const std::string ports = "a port is a whole number from 1 to 65535, not ";
  // After --host a word that is not an option is read as the port, so "port" is refused as one. A
  // code needs 4 to 8 characters from the listed set: "ACE" is too short and "ACEFHJKMN", at 9,
  // too long. The network settings need a role, and the rendezvous, STUN and TURN servers do too.
  const std::vector<Case> cases = {
      {{"--host", "0"}, "--host: " + ports + "'0'"},
      {{"--host", "65536"}, "--host: " + ports + "'65536'"},
      {{"--host", "port"}, "--host: " + ports + "'port'"},
      {{"--host="}, "--host: " + ports + "''"},
      {{"--join"}, "option '--join' needs a value"},
      {{"--join", "h:0", "--code", "ACEF"}, "--join: " + ports + "'0'"},
      {{"--join", "h:65536", "--code", "ACEF"}, "--join: " + ports + "'65536'"},
      {{"--join", "h:", "--code", "ACEF"}, "--join: " + ports + "''"},
      {{"--join", "[::1]:x", "--code", "ACEF"}, "--join: " + ports + "'x'"},
      {{"--join", ":7766", "--code", "ACEF"}, "--join: no host in ':7766'"},
      {{"--join", "[::1", "--code", "ACEF"}, "--join: no ']' after the address in '[::1'"},
      {{"--join", "[::1]7766", "--code", "ACEF"},
       "--join: ':PORT' expected after ']' in '[::1]7766'"},
      {{"--join", "h"}, "--join needs --code CODE, the code on the host's screen"},
      {{"--host", "--join", "h", "--code", "ACEF"}, "--host and --join cannot go together"},
      {{"--code", "ACEF"}, "--code goes with --host or --join"},
      {{"--host", "--code", "ACE"},
       "--code takes 4 to 8 of the characters ACEFHJKMNPQRTUVWXY34679, not 'ACE'"},
      {{"--host", "--code", "ACEFHJKMN"},
       "--code takes 4 to 8 of the characters ACEFHJKMNPQRTUVWXY34679, not 'ACEFHJKMN'"},
      // O and 0, I and 1 look alike: no code has them.
      {{"--host", "--code", "AC0F"},
       "--code takes 4 to 8 of the characters ACEFHJKMNPQRTUVWXY34679, not 'AC0F'"},
      {{"--net-lag", "50"},
       "--input-delay, --net-lag, --net-jitter and --net-loss go with --host or --join"},
      {{"--input-delay", "2"},
       "--input-delay, --net-lag, --net-jitter and --net-loss go with --host or --join"},
      {{"--host", "--input-delay", "5"},
       "--input-delay takes a whole number of ticks from 0 to 4, not '5'"},
      {{"--host", "--input-delay", "-1"},
       "--input-delay takes a whole number of ticks from 0 to 4, not '-1'"},
      {{"--host", "--net-lag", "2001"},
       "--net-lag takes a whole number of ms from 0 to 2000, not '2001'"},
      {{"--host", "--net-jitter", "1001"},
       "--net-jitter takes a whole number of ms from 0 to 1000, not '1001'"},
      {{"--host", "--net-loss", "101"},
       "--net-loss takes a whole number of percent from 0 to 100, not '101'"},
      {{"--host", "--net-loss", "3.5"},
       "--net-loss takes a whole number of percent from 0 to 100, not '3.5'"},
      {{"--host", "--net-lag"}, "option '--net-lag' needs a value"},
      {{"--host", "--replay", "a"}, "--host and --join cannot go with --replay, --check or --keys"},
      {{"--host", "--keys"}, "--host and --join cannot go with --replay, --check or --keys"},
      {{"--rendezvous", "h"}, "--rendezvous, --stun and --turn go with --host or --join"},
      {{"--host", "--rendezvous", "h:0"}, "--rendezvous: bad port in 'h:0'"},
      {{"--join", "ACEF", "--stun"}, "option '--stun' needs a value"},
      {{"--host", "--turn", "h:3478"},
       "--turn: a TURN server is USER:PASSWORD@HOST[:PORT], not 'h:3478'"},
      {{"--lan", "--host"}, "--lan cannot go with --host or --join"},
      {{"--join", "ACEF", "--lan"}, "--lan cannot go with --host or --join"},
      {{"--lan", "--code", "ACEF"},
       "--lan takes no --code: each game on this network tells its own"},
      {{"--lan=x"}, "option '--lan' takes no value"},
  };
  // The label joins every argument with a trailing space, so a failure shows the whole line.
  for (const Case &c : cases) {
    std::string what;
    for (const char *arg : c.args) what += std::string(arg) + " ";
    EXPECT_EQ(parse(c.args).problem, c.problem) << what;
  }
}

// Without --code, the word after --join is taken as a code: it is upper-cased and stored both as
// the host and as the code, with by_code set. With --code it is an address whatever it looks like,
// and any port after it is cut off.
TEST(CommandLineTest, ACodeAloneIsMetAtTheRendezvousAndANameWithACodeIsAnAddress) {
  const struct {
    std::vector<const char *> args;
    bool by_code;
    std::string host, code;
  } cases[] = {
      {{"--join", "k7qxa"}, true, "K7QXA", "K7QXA"},
      {{"--join=ACEF"}, true, "ACEF", "ACEF"},
      // With --code, what --join names is a host, whatever it looks like.
      {{"--join", "ACEF", "--code", "K7QX"}, false, "ACEF", "K7QX"},
      {{"--code", "K7QX", "--join", "ACEF:9000"}, false, "ACEF", "K7QX"},
  };
  for (const auto &c : cases) {
    const Parsed parsed = parse(c.args);
    const std::string what = c.args[0];
    EXPECT_EQ(parsed.problem, "") << what;
    // Every case here is a joiner, whether by code or by address.
    EXPECT_EQ(parsed.line.net, NetRole::join) << what;
    EXPECT_EQ(parsed.line.by_code, c.by_code) << what;
    EXPECT_EQ(parsed.line.join_host, c.host) << what;
    EXPECT_EQ(parsed.line.code, c.code) << what;
  }
  // --lan: a joiner with neither address nor code, the list gives both.
  for (const std::vector<const char *> &args :
       {std::vector<const char *>{"--lan"}, {"--window", "--lan", "--input-delay", "2"}}) {
    const Parsed lan = parse(args);
    // The label here is only the count of arguments.
    EXPECT_EQ(lan.problem, "") << args.size();
    EXPECT_EQ(lan.line.net, NetRole::join);
    EXPECT_TRUE(lan.line.lan);
    EXPECT_FALSE(lan.line.by_code);
    EXPECT_EQ(lan.line.code, "");
  }
  // A code given with --join is met by code, not by --lan.
  EXPECT_FALSE(parse({"--join", "ACEF"}).line.lan);
  // The server addresses: a bracketed IPv6 rendezvous with its port, a STUN server with no port,
  // and a TURN server written as user, password, host and port.
  const Parsed servers = parse({"--host", "--rendezvous", "[fd31::1]:1884", "--stun", "10.0.0.9",
                                "--turn", "u:p@turn.example.org:3479"});
  EXPECT_EQ(servers.problem, "");
  EXPECT_EQ(servers.line.servers.rendezvous, "fd31::1");
  EXPECT_EQ(servers.line.servers.rendezvous_port, 1884);
  EXPECT_EQ(servers.line.servers.stun, "10.0.0.9");
  // With no port, the STUN server takes default_stun_port.
  EXPECT_EQ(servers.line.servers.stun_port, default_stun_port);
  EXPECT_EQ(servers.line.servers.turn, "turn.example.org");
  EXPECT_EQ(servers.line.servers.turn_port, 3479);
  // The user is split off before the ':'; the password is not checked here.
  EXPECT_EQ(servers.line.servers.turn_user, "u");
  // Each server named sets its own given flag.
  EXPECT_TRUE(servers.line.rendezvous_given && servers.line.stun_given && servers.line.turn_given);
}

}  // namespace

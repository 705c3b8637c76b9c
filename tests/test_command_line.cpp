// The command line: every option, and each way an argument can be wrong.
#include "command_line/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Parsed {
  std::string problem;
  CommandLine line;
};

Parsed parse(std::vector<const char *> args) {
  args.insert(args.begin(), "polarity");
  Parsed parsed;
  parsed.problem = parse_command_line(static_cast<int>(args.size()), args.data(), &parsed.line);
  return parsed;
}

TEST(CommandLineTest, GoodLinesGiveTheirAction) {
  struct Case {
    std::vector<const char *> args;
    Action action;
    bool window;
    int scale;
  };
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
    const std::string what = c.args.empty() ? "(none)" : c.args[0];
    EXPECT_EQ(parsed.problem, "") << what;
    EXPECT_EQ(parsed.line.action, c.action) << what;
    EXPECT_EQ(parsed.line.window, c.window) << what;
    EXPECT_EQ(parsed.line.scale, c.scale) << what;
  }
  EXPECT_EQ(parse({"--replay", "a.replay"}).line.replay, "a.replay");
  EXPECT_EQ(parse({"--record=b.replay"}).line.record, "b.replay");
  EXPECT_TRUE(parse({"--partner", "--window"}).line.partner);
  EXPECT_EQ(parse({"--partner"}).line.action, Action::play);
  EXPECT_FALSE(parse({"--window"}).line.partner);
}

TEST(CommandLineTest, WrongLinesNameWhatIsWrong) {
  struct Case {
    std::vector<const char *> args;
    std::string problem;
  };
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

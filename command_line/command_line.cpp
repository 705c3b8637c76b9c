#include "command_line/command_line.h"

#include <charconv>
#include <cstring>
#include <string_view>

#ifndef POLARITY_VERSION
#define POLARITY_VERSION "unknown"
#endif

namespace {

// The whole of text as a number from 1 to largest_scale, or 0.
int parse_scale(std::string_view text) {
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return 0;
  return value >= 1 && value <= largest_scale ? value : 0;
}

}  // namespace

std::string parse_command_line(int argc, const char *const *argv, CommandLine *line) {
  *line = CommandLine{};
  bool check = false;
  bool keys = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    // Options that take a value take it as the next argument or after "=".
    std::string_view name = arg;
    std::string_view value;
    bool has_value = false;
    if (const auto equals = arg.find('='); arg.starts_with("--") && equals != arg.npos) {
      name = arg.substr(0, equals);
      value = arg.substr(equals + 1);
      has_value = true;
    }
    const auto take_value = [&]() -> bool {
      if (has_value) return true;
      if (i + 1 >= argc) return false;
      value = argv[++i];
      return true;
    };
    const std::string quoted = "'" + std::string(name) + "'";

    if (name == "--help" || name == "-h") {
      line->action = Action::help;
      return "";
    }
    if (name == "--version") {
      line->action = Action::version;
      return "";
    }
    const bool takes_value = name == "--scale" || name == "--record" || name == "--replay";
    if (has_value && !takes_value) return "option " + quoted + " takes no value";
    if (name == "--window") {
      line->window = true;
      line->fullscreen = false;
    } else if (name == "--fullscreen") {
      line->fullscreen = true;
      line->window = false;
    } else if (name == "--partner") {
      line->partner = true;
    } else if (name == "--keys") {
      keys = true;
    } else if (name == "--check") {
      check = true;
    } else if (takes_value) {
      if (!take_value()) return "option " + quoted + " needs a value";
      if (name == "--scale") {
        line->scale = parse_scale(value);
        if (line->scale == 0)
          return "--scale takes a whole number from 1 to " + std::to_string(largest_scale) +
                 ", not '" + std::string(value) + "'";
      } else if (value.empty()) {
        return "option " + quoted + " needs a file name";
      } else if (name == "--record") {
        line->record = value;
      } else {
        line->replay = value;
      }
    } else if (arg.starts_with("-")) {
      return "unknown option '" + std::string(arg) + "'";
    } else {
      return "unexpected argument '" + std::string(arg) + "'";
    }
  }

  if (check && line->replay.empty()) return "--check goes with --replay FILE";
  if (!line->record.empty() && !line->replay.empty())
    return "--record and --replay cannot go together";
  if (keys)
    line->action = Action::keys;
  else if (check)
    line->action = Action::check;
  else if (!line->replay.empty())
    line->action = Action::replay;
  return "";
}

const char *usage_text() {
  return "Usage: polarity [OPTION]...\n"
         "A cooperative arcade game for two players at one keyboard.\n"
         "\n"
         "  --fullscreen    play full screen at the desktop's own resolution (the default)\n"
         "  --window        play in a window\n"
         "  --scale N       show each pixel of the 640x480 picture as an N x N block\n"
         "                  (1 to 16; by default the largest that fits)\n"
         "  --partner       choose one player and the partner on the title screen\n"
         "  --keys          print the controls as they are set, and exit\n"
         "  --record FILE   record the game to FILE instead of the replay folder\n"
         "  --replay FILE   watch the game recorded in FILE\n"
         "  --check         with --replay FILE: check the recording without a display\n"
         "                  and exit with 0 when it plays back identically\n"
         "  -h, --help      print this help, and exit\n"
         "  --version       print the version, and exit\n";
}

const char *version_text() { return "polarity " POLARITY_VERSION; }

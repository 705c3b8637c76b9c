/*
 * Turns argv into a CommandLine. parse_command_line walks the arguments once, taking an option's
 * value after "=" or as the next argument. It fills the fields and notes which groups of options
 * were seen, then checks how they combine and picks the action. parse_host_and_port splits
 * HOST[:PORT] and its bracketed form, and number_options drives the four bounded online numbers
 * through a member pointer. Every failure returns a one-line message; "" means success.
 */
#include "command_line/command_line.h"

#include "join_code/join_code.h"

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
  // from_chars takes no leading '+' or space and fails on overflow; requiring end to reach the end
  // of text makes "3x" give 0.
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return 0;
  return value >= 1 && value <= largest_scale ? value : 0;
}

// The whole of text as a number from low to high; false when it is not.
bool parse_number(std::string_view text, int low, int high, int *number) {
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return false;
  // *number is written only when the value is in range, so a failure leaves the field as it was.
  if (value < low || value > high) return false;
  *number = value;
  return true;
}

// UDP ports a player may name.
constexpr int lowest_port = 1;
constexpr int highest_port = 65535;

std::string port_problem(std::string_view text) {
  return "a port is a whole number from " + std::to_string(lowest_port) + " to " +
         std::to_string(highest_port) + ", not '" + std::string(text) + "'";
}

// The online options that take a whole number: name, bounds, field.
struct NumberOption {
  std::string_view name;
  int low, high;
  // One branch of parse_command_line writes whichever of the four fields an option names through
  // this.
  int CommandLine::*field;
  const char *unit;
};
constexpr NumberOption number_options[] = {
    {"--input-delay", 0, max_input_delay, &CommandLine::input_delay, "ticks"},
    {"--net-lag", 0, largest_net_lag, &CommandLine::net_lag, "ms"},
    {"--net-jitter", 0, largest_net_jitter, &CommandLine::net_jitter, "ms"},
    {"--net-loss", 0, largest_net_loss, &CommandLine::net_loss, "percent"},
};

// nullptr for any other name, which also keeps takes_value false for it.
const NumberOption *number_option(std::string_view name) {
  for (const NumberOption &option : number_options)
    if (option.name == name) return &option;
  return nullptr;
}

}  // namespace

std::string parse_host_and_port(std::string_view text, std::string *host, int *port) {
  std::string_view name = text;
  std::string_view port_text;
  bool has_port = false;
  // "[::1]:7766" gives the host "::1" and port 7766; "[::1]" alone gives no port.
  if (text.starts_with('[')) {
    const auto close = text.find(']');
    if (close == text.npos) return "no ']' after the address in '" + std::string(text) + "'";
    name = text.substr(1, close - 1);
    const std::string_view rest = text.substr(close + 1);
    if (!rest.empty()) {
      if (!rest.starts_with(':'))
        return "':PORT' expected after ']' in '" + std::string(text) + "'";
      port_text = rest.substr(1);
      has_port = true;
    }
  } else if (const auto colon = text.find(':');
             colon != text.npos && text.find(':', colon + 1) == text.npos) {
    // One colon: HOST:PORT. More: a bare IPv6 address, which takes no port.
    name = text.substr(0, colon);
    port_text = text.substr(colon + 1);
    has_port = true;
  }
  // "host:" yields the host "host" with an empty port, which parse_number rejects; ":7766" fails
  // here for want of a host.
  if (name.empty()) return "no host in '" + std::string(text) + "'";
  if (has_port && !parse_number(port_text, lowest_port, highest_port, port))
    return port_problem(port_text);
  *host = name;
  return "";
}

std::string parse_command_line(int argc, const char *const *argv, CommandLine *line) {
  *line = CommandLine{};
  bool check = false;
  bool keys = false;
  bool net_options = false;     // one of the options only online play takes
  bool server_options = false;  // --rendezvous, --stun or --turn
  bool hosts = false, joins = false;
  std::string join_value;  // --join's value as given
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    // Options that take a value take it as the next argument or after "=".
    std::string_view name = arg;
    std::string_view value;
    bool has_value = false;
    // "=" is split off only after "--": "-h=x" stays whole and is reported as unknown.
    if (const auto equals = arg.find('='); arg.starts_with("--") && equals != arg.npos) {
      name = arg.substr(0, equals);
      value = arg.substr(equals + 1);
      has_value = true;
    }
    // Advances i past the value it takes, whatever it looks like: "--record --window" records to a
    // file named "--window".
    const auto take_value = [&]() -> bool {
      if (has_value) return true;
      if (i + 1 >= argc) return false;
      value = argv[++i];
      return true;
    };
    const std::string quoted = "'" + std::string(name) + "'";

    // Returns at once, so any arguments after it are not checked, bad ones included.
    if (name == "--help" || name == "-h") {
      line->action = Action::help;
      return "";
    }
    if (name == "--version") {
      line->action = Action::version;
      return "";
    }
    const NumberOption *number = number_option(name);
    const bool takes_value = name == "--scale" || name == "--record" || name == "--replay" ||
                             name == "--join" || name == "--code" || name == "--rendezvous" ||
                             name == "--stun" || name == "--turn" || number;
    // --host is let through because "--host=PORT" is its one form with a value, yet its port is
    // optional, so it is not in takes_value.
    if (has_value && !takes_value && name != "--host")
      return "option " + quoted + " takes no value";
    if (name == "--host") {
      line->net = NetRole::host;
      hosts = true;
      // The port is optional: it is the next argument when that is no option.
      if (!has_value && i + 1 < argc && argv[i + 1][0] != '-') {
        value = argv[++i];
        has_value = true;
      }
      if (has_value && !parse_number(value, lowest_port, highest_port, &line->port))
        return "--host: " + port_problem(value);
    } else if (name == "--join") {
      if (!take_value()) return "option " + quoted + " needs a value";
      line->net = NetRole::join;
      joins = true;
      join_value = value;
      // A code alone is met at the rendezvous; --code below makes it an address.
      if (const std::string code = normalized_code(value); !code.empty()) {
        line->by_code = true;
        line->join_host = code;
      } else if (const std::string problem =
                     parse_host_and_port(value, &line->join_host, &line->port);
                 !problem.empty()) {
        return "--join: " + problem;
      }
    } else if (name == "--lan") {
      line->net = NetRole::join;
      line->lan = true;
    } else if (name == "--rendezvous" || name == "--stun" || name == "--turn") {
      if (!take_value()) return "option " + quoted + " needs a value";
      MeetingServers &servers = line->servers;
      const std::string text(value);
      std::string problem;
      if (name == "--rendezvous") {
        problem = parse_server(text, &servers.rendezvous, &servers.rendezvous_port);
        line->rendezvous_given = true;
      } else if (name == "--stun") {
        problem = parse_server(text, &servers.stun, &servers.stun_port);
        line->stun_given = true;
      } else {
        problem = parse_turn_server(text, &servers);
        line->turn_given = true;
      }
      if (!problem.empty()) return std::string(name) + ": " + problem;
      server_options = true;
    } else if (name == "--code") {
      if (!take_value()) return "option " + quoted + " needs a value";
      line->code = normalized_code(value);
      if (line->code.empty())
        return "--code takes " + std::to_string(shortest_code) + " to " +
               std::to_string(longest_code) + " of the characters " + std::string(code_alphabet) +
               ", not '" + std::string(value) + "'";
    } else if (number) {
      if (!take_value()) return "option " + quoted + " needs a value";
      // Writes the option's field through its member pointer; out of range, the field keeps its
      // value.
      if (!parse_number(value, number->low, number->high, &(line->*number->field)))
        return std::string(name) + " takes a whole number of " + number->unit + " from " +
               std::to_string(number->low) + " to " + std::to_string(number->high) + ", not '" +
               std::string(value) + "'";
      if (name == "--input-delay") line->input_delay_given = true;
      net_options = true;
    } else if (name == "--window") {
      line->window = true;
      line->fullscreen = false;
    } else if (name == "--fullscreen") {
      line->fullscreen = true;
      line->window = false;
    } else if (name == "--partner") {
      line->partner = true;
    } else if (name == "--reduced-flashing" || name == "--full-flashing") {
      // 1 for reduced, -1 for full; the last of the two given wins.
      line->flashing = name == "--reduced-flashing" ? 1 : -1;
    } else if (name == "--keys") {
      keys = true;
    } else if (name == "--check") {
      check = true;
    } else if (takes_value) {
      // Only --scale, --record and --replay reach here; the other options that take values are
      // handled above.
      if (!take_value()) return "option " + quoted + " needs a value";
      if (name == "--scale") {
        line->scale = parse_scale(value);
        if (line->scale == 0)
          return "--scale takes a whole number from 1 to " + std::to_string(largest_scale) +
                 ", not '" + std::string(value) + "'";
      } else if (value.empty()) {
        return "option " + quoted + " needs a file name";
      } else if (name == "--record") {
        // A later --record or --replay replaces an earlier one.
        line->record = value;
      } else {
        line->replay = value;
      }
    } else if (arg.starts_with("-")) {
      // Any other argument starting with "-", "-" alone included.
      return "unknown option '" + std::string(arg) + "'";
    } else {
      return "unexpected argument '" + std::string(arg) + "'";
    }
  }

  // These checks come after the loop, so the order of the options does not matter.
  if (check && line->replay.empty()) return "--check goes with --replay FILE";
  if (!line->record.empty() && !line->replay.empty())
    return "--record and --replay cannot go together";
  const bool online = line->net != NetRole::none;
  if (hosts && joins) return "--host and --join cannot go together";
  // --lan sets the join role, so it counts as online in the checks below.
  if (line->lan && (hosts || joins)) return "--lan cannot go with --host or --join";
  if (line->lan && !line->code.empty())
    return "--lan takes no --code: each game on this network tells its own";
  if (!online && net_options)
    return "--input-delay, --net-lag, --net-jitter and --net-loss go with --host or --join";
  if (!online && server_options) return "--rendezvous, --stun and --turn go with --host or --join";
  if (!online && !line->code.empty()) return "--code goes with --host or --join";
  // "--join NAME --code CODE": NAME was first read as a code, so it is parsed again as
  // HOST[:PORT], and the port changes only if NAME gives one.
  if (line->by_code && !line->code.empty()) {
    // --join NAME --code CODE: the name was a host's after all.
    line->by_code = false;
    line->join_host = "";
    if (const std::string problem = parse_host_and_port(join_value, &line->join_host, &line->port);
        !problem.empty())
      return "--join: " + problem;
  }
  // With a code alone, join_host holds the normalized code; copying it into code lets the check
  // below pass.
  if (line->by_code) line->code = line->join_host;
  if (line->net == NetRole::join && !line->lan && line->code.empty())
    return "--join needs --code CODE, the code on the host's screen";
  if (online && (!line->replay.empty() || check || keys))
    return "--host and --join cannot go with --replay, --check or --keys";
  // --keys goes before --check, and --check before --replay; otherwise the action stays as
  // CommandLine{} set it.
  if (keys)
    line->action = Action::keys;
  else if (check)
    line->action = Action::check;
  else if (!line->replay.empty())
    line->action = Action::replay;
  return "";
}

const char *usage_text() {
  // Ties the 7766 written in the text to default_net_port: the build fails if they differ.
  static_assert(default_net_port == 7766, "the usage names the default port");
  return "Usage: polarity [OPTION]...\n"
         "A cooperative arcade game for two players at one keyboard, or online.\n"
         "\n"
         "  --fullscreen    play full screen at the desktop's own resolution (the default)\n"
         "  --window        play in a window\n"
         "  --scale N       show each pixel of the 640x480 picture as an N x N block\n"
         "                  (1 to 16; by default the largest that fits)\n"
         "  --partner       choose one player and the partner on the title screen\n"
         "  --reduced-flashing, --full-flashing\n"
         "                  show the brain once, faded in, or its flashes in full, for\n"
         "                  this run (the first start asks which, and keeps the answer)\n"
         "  --keys          print the controls as they are set, and exit\n"
         "  --record FILE   record the game to FILE instead of the replay folder\n"
         "  --replay FILE   watch the game recorded in FILE\n"
         "  --check         with --replay FILE: check the recording without a display\n"
         "                  and exit with 0 when it plays back identically\n"
         "\n"
         "Online, each player on a machine of their own (UDP, port 7766 by default):\n"
         "  --host [PORT]   wait for the other player; the title shows this machine's\n"
         "                  addresses and a code to give them\n"
         "  --join HOST[:PORT] --code CODE\n"
         "                  play with the player who hosts at HOST\n"
         "  --join CODE     play with the player whose title shows CODE, met through\n"
         "                  the rendezvous server: no address, no port to open\n"
         "  --lan           list the games hosted on this network; a key joins one\n"
         "  --code CODE     with --host: the code to ask for, instead of a random one\n"
         "  --rendezvous HOST[:PORT], --stun HOST[:PORT], --turn USER:PASSWORD@HOST[:PORT]\n"
         "                  the servers that meet by a code (MQTT, STUN, TURN; by default\n"
         "                  those of the [online] section of the settings file)\n"
         "  --input-delay N ticks between a key and its magnet's move, 0 to 4; without\n"
         "                  it the delay adapts to the network, from 1\n"
         "  --net-lag MS, --net-jitter MS, --net-loss PERCENT\n"
         "                  delay, jitter and drop this machine's packets, for tests\n"
         "\n"
         "  -h, --help      print this help, and exit\n"
         "  --version       print the version, and exit\n";
}

// The version is joined to "polarity " when compiled.
const char *version_text() { return "polarity " POLARITY_VERSION; }

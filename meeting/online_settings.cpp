/*
 * Reads the settings file line by line and fills in only the servers the command line left unset,
 * from lines inside the [online] section. Each value is parsed into a copy of the servers, and the
 * copy replaces them only when parsing succeeds, so a bad line changes nothing. Its trouble is
 * kept as one line prefixed with the path and line number.
 */
#include "meeting/online_settings.h"

#include <algorithm>
#include <cctype>
#include <fstream>

namespace {

// Strips spaces, tabs and carriage returns from both ends, so "  stun = x\r" becomes "stun = x". A
// line holding only those characters gives "".
std::string trimmed(const std::string &text) {
  const auto first = text.find_first_not_of(" \t\r");
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

std::string lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

}  // namespace

std::vector<std::string> read_online_settings(const std::string &path, const ServersGiven &given,
                                              MeetingServers *servers) {
  std::vector<std::string> problems;
  std::ifstream file(path);
  bool inside = false;
  int number = 0;
  for (std::string line; std::getline(file, line);) {
    ++number;
    const std::string text = trimmed(line);
    if (text.empty() || text[0] == '#') continue;
    if (text[0] == '[') {
      // Any bracketed line ends the section unless it reads [online] in any letter case, so later
      // sections are skipped.
      inside = lower(text) == "[online]";
      continue;
    }
    const std::size_t equals = text.find('=');
    if (!inside || equals == std::string::npos) continue;
    const std::string name = lower(trimmed(text.substr(0, equals)));
    const std::string value = trimmed(text.substr(equals + 1));
    const std::string where = path + ":" + std::to_string(number) + ": [online] " + name + ": ";
    std::string problem;
    // A setting the command line gave is passed over without a problem. When a name repeats, the
    // later value wins if it parses.
    if (name == "rendezvous" && !given.rendezvous) {
      MeetingServers read = *servers;
      problem = parse_server(value, &read.rendezvous, &read.rendezvous_port);
      if (problem.empty()) *servers = read;
    } else if (name == "stun" && !given.stun) {
      MeetingServers read = *servers;
      problem = parse_server(value, &read.stun, &read.stun_port);
      if (problem.empty()) *servers = read;
    } else if (name == "turn" && !given.turn) {
      MeetingServers read = *servers;
      problem = parse_turn_server(value, &read);
      if (problem.empty()) *servers = read;
    } else if (name != "rendezvous" && name != "stun" && name != "turn") {
      problem = "no setting of that name (rendezvous, stun, turn)";
    }
    if (!problem.empty()) problems.push_back(where + problem);
  }
  return problems;
}

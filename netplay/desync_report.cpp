/*
 * Turns the facts of a desync into a plain text report and writes it to a new file named by the
 * local time. The text is built first and then written whole. When the stamped name is already
 * taken, a numbered name is used.
 */
#include "netplay/desync_report.h"

#include <cstdio>
#include <filesystem>

namespace {

// Gives eight zero-padded lower-case hex digits, so 26 gives 0000001a.
std::string hex(std::uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "%08x", value);
  return text;
}

}  // namespace

std::string desync_report_text(const DesyncFacts &f) {
  std::string text = "desync at tick " + std::to_string(f.tick) + "\n";
  text += "game " + std::to_string(f.game) + " on this connection, this machine the " +
          (f.host ? "host" : "joiner") + "\n";
  text += "rules checksum after the tick here: " + hex(f.here) + "\n";
  text += "rules checksum after the tick there: " + hex(f.there) +
          (f.there == f.here ? " (not heard from the other machine)" : "") + "\n";
  text += "both replays play to tick " + std::to_string(f.tick) +
          "; the rules' state after it differs between them\n";
  if (!f.compared) {
    text +=
        "the two machines' states after the tick were not compared: the other machine's did "
        "not come\n";
    return text;
  }
  text += "variables that differ after the tick (here / there): " +
          std::to_string(f.differences.size()) + "\n";
  int told = 0;
  for (const RulesDifference &d : f.differences) {
    // The limit is checked before each line. With a limit of 10 and 13 differences, 10 lines are
    // written, then "and 3 more".
    if (told++ == most_differences_told) {
      text += "  and " + std::to_string(f.differences.size() - most_differences_told) + " more\n";
      break;
    }
    text += "  " + d.name + ": " + d.first + " / " + d.second + "\n";
  }
  return text;
}

std::string write_desync_report(const std::string &folder, const DesyncFacts &facts,
                                std::time_t when) {
  char stamp[32] = "";
  std::tm local{};
  localtime_r(&when, &local);
  std::strftime(stamp, sizeof stamp, "%Y-%m-%d-%H%M%S", &local);
  const std::string text = desync_report_text(facts);
  for (int copy = 1; copy < 100; ++copy) {
    const std::string path =
        (std::filesystem::path(folder) /
         ("desync-" + std::string(stamp) + (copy > 1 ? "-" + std::to_string(copy) : "") + ".txt"))
            .string();
    // The "x" mode opens only a new file, so an existing report is never overwritten. When opening
    // fails and the file exists, the next suffix from -2 to -99 is tried. Any other failure gives
    // up.
    std::FILE *file = std::fopen(path.c_str(), "wx");
    if (!file) {
      if (std::filesystem::exists(path)) continue;
      break;
    }
    const bool written = std::fputs(text.c_str(), file) >= 0;
    if (std::fclose(file) == 0 && written) return path;
    // A failed write or close removes the partial file before giving up.
    std::remove(path.c_str());
    break;
  }
  std::fprintf(stderr, "polarity: desync report not written in %s\n", folder.c_str());
  return "";
}

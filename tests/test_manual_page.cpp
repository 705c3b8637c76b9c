// The manual page's lists: every message under DIAGNOSTICS is an entry of
// its own (a .TP before it), so that none runs into the one before.
#include "command_line/command_line.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace {

std::vector<std::string> section_lines(const std::string &name) {
  std::ifstream in(std::string(POLARITY_SOURCE_DIR) + "/packaging/polarity.6.in");
  std::vector<std::string> lines;
  bool inside = false;
  for (std::string line; std::getline(in, line);) {
    if (line.rfind(".SH ", 0) == 0) inside = line == ".SH " + name;
    if (inside) lines.push_back(line);
  }
  return lines;
}

TEST(ManualPage, EveryMessageUnderDiagnosticsIsAnEntryOfItsOwn) {
  const std::vector<std::string> lines = section_lines("DIAGNOSTICS");
  ASSERT_GT(lines.size(), 10u);
  int messages = 0;
  for (size_t i = 1; i < lines.size(); ++i) {
    const std::string &line = lines[i];
    const bool message = line.rfind("\\fBpolarity:", 0) == 0 || line.rfind(".B polarity:", 0) == 0;
    if (!message) continue;
    ++messages;
    EXPECT_EQ(lines[i - 1], ".TP") << "runs into the entry before: " << line;
  }
  EXPECT_GE(messages, 8);
}

// Every option the usage names is named by an entry under OPTIONS (the line
// after a .TP, its hyphens escaped), and --join has an entry for each of its
// two forms.
TEST(ManualPage, EveryOptionOfTheUsageHasAnEntry) {
  const std::vector<std::string> lines = section_lines("OPTIONS");
  std::set<std::string> entries;
  for (size_t i = 1; i < lines.size(); ++i)
    if (lines[i - 1] == ".TP") entries.insert(lines[i]);
  const auto has_entry = [&](const std::string &words) {
    for (const std::string &entry : entries)
      if (entry.find(words) != entry.npos) return true;
    return false;
  };
  const std::string usage = usage_text();
  static const std::regex option(R"(--[a-z-]+)");
  int options = 0;
  for (std::sregex_iterator it(usage.begin(), usage.end(), option), end; it != end; ++it) {
    const std::string name = std::regex_replace(it->str(), std::regex("-"), "\\-");
    ++options;
    EXPECT_TRUE(has_entry(name)) << it->str() << " has no entry";
  }
  EXPECT_GE(options, 20);
  for (const char *form : {".BI \\-\\-join \" host", ".BI \\-\\-join \" code\""})
    EXPECT_TRUE(has_entry(form)) << form;
}

TEST(ManualPage, TheOptionsScreenIsDescribed) {
  std::ifstream in(std::string(POLARITY_SOURCE_DIR) + "/packaging/polarity.6.in");
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  for (const char *words :
       {"options screen", "reduced_flashing", "volume", "fill", "network_line", "F3"})
    EXPECT_NE(text.find(words), std::string::npos) << words;
}

}  // namespace

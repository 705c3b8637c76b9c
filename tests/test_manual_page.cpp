// The manual page's lists: every message under DIAGNOSTICS is an entry of
// its own (a .TP before it), so that none runs into the one before.
#include <gtest/gtest.h>

#include <fstream>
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

TEST(ManualPage, TheOptionsScreenIsDescribed) {
  std::ifstream in(std::string(POLARITY_SOURCE_DIR) + "/packaging/polarity.6.in");
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  for (const char *words :
       {"options screen", "reduced_flashing", "volume", "fill", "network_line", "F3"})
    EXPECT_NE(text.find(words), std::string::npos) << words;
}

}  // namespace

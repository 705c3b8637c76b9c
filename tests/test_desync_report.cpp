// The note a desync leaves: the variables that differ, a line each with
// both values, at most most_differences_told of them and the rest counted;
// and a note that says so when the two states were never compared.
#include "netplay/desync_report.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::size_t count_of(const std::string &text, const std::string &part) {
  std::size_t n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

TEST(DesyncReportTest, TheVariablesThatDifferAreNamedWithBothValuesAndTheRestCounted) {
  struct Case {
    int differences;
    std::size_t lines_named;
    const char *more;  // "" when none are left over
  };
  const Case cases[] = {
      {1, 1, ""},
      {most_differences_told, most_differences_told, ""},
      {most_differences_told + 5, most_differences_told, "  and 5 more\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.differences);
    DesyncFacts facts{1234, 0x11111111u, 0x22222222u, true, 1, true, {}};
    for (int i = 0; i < c.differences; ++i)
      facts.differences.push_back({"b[" + std::to_string(i) + "].vx", "1.5", "1.50000012"});
    const std::string text = desync_report_text(facts);
    EXPECT_NE(text.find("variables that differ after the tick (here / there): " +
                        std::to_string(c.differences) + "\n  b[0].vx: 1.5 / 1.50000012\n"),
              std::string::npos)
        << text;
    EXPECT_EQ(count_of(text, "].vx: 1.5 / 1.50000012\n"), c.lines_named) << text;
    EXPECT_EQ(count_of(text, " more\n"), std::string(c.more).empty() ? 0u : 1u) << text;
    if (*c.more) {
      EXPECT_NE(text.find(c.more), std::string::npos) << text;
    }
  }
  const DesyncFacts unheard{1234, 0x11111111u, 0x11111111u, false, 2, false, {}};
  const std::string text = desync_report_text(unheard);
  EXPECT_NE(text.find("were not compared"), std::string::npos) << text;
  EXPECT_EQ(text.find("variables that differ"), std::string::npos) << text;
}

}  // namespace

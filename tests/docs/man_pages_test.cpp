// The manual pages as the build writes them: man renders each without a
// warning, and each documents every KRPC_ setting the README's table names.
#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>

#include "tests/support/process.h"

namespace {

using kr::testing::ReadFile;
using kr::testing::Shell;

std::vector<std::string> Pages() {
  std::vector<std::string> pages;
  std::stringstream s(KR_MAN_PAGES);
  for (std::string p; std::getline(s, p, ',');) pages.push_back(p);
  return pages;
}

// Rendered text without overstriking: "X\bX" is a bold X, "_\bX" an
// underlined one.
std::string Plain(const std::string& text) {
  std::string plain;
  for (char c : text) {
    if (c == '\b') {
      if (!plain.empty()) plain.pop_back();
      continue;
    }
    plain.push_back(c);
  }
  return plain;
}

std::string Page(const std::string& name) { return std::string(KR_MAN_DIR) + "/" + name; }

TEST(ManPages, EveryPageRendersWithoutWarnings) {
  if (Shell("command -v man >/dev/null") != 0) GTEST_SKIP() << "man is not installed";
  ASSERT_EQ(Pages().size(), 6u);
  for (const std::string& p : Pages()) {
    SCOPED_TRACE(p);
    std::string err, out;
    const int rc = Shell("LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l " + Page(p) + " 2>&1 >/dev/null", &err);
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(err, "");
    ASSERT_EQ(Shell("LC_ALL=C.UTF-8 MANWIDTH=80 man -l " + Page(p) + " 2>/dev/null", &out), 0);
    out = Plain(out);
    EXPECT_NE(out.find("NAME"), std::string::npos);
    EXPECT_NE(out.find("EXIT STATUS"), std::string::npos);
    EXPECT_EQ(out.find('@'), std::string::npos) << "a placeholder left unfilled";
  }
}

TEST(ManPages, ProgramPagesDocumentEverySettingOfTheReadme) {
  const std::string readme = ReadFile(std::string(KR_SOURCE_DIR) + "/README.md");
  std::set<std::string> settings;
  std::stringstream s(readme);
  const std::string row = "| `KRPC_";
  for (std::string line; std::getline(s, line);)
    if (line.rfind(row, 0) == 0) settings.insert(line.substr(3, line.find('`', 3) - 3));
  ASSERT_GE(settings.size(), 6u) << "the README's settings table was not found";
  for (const std::string& p : Pages()) {
    if (p.rfind("kestrune-doordir", 0) == 0) continue;  // runs no program of the platform
    if (p.rfind("krscores", 0) == 0) continue;          // a file tool: no line, no screen
    const std::string text = ReadFile(Page(p));
    for (const std::string& k : settings) EXPECT_NE(text.find(k), std::string::npos) << p << " lacks " << k;
  }
}

}  // namespace

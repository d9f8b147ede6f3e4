// The sysop's terminal as a person sees it: the consolecheck tool run with
// no terminal (output to files) and in a pseudo-terminal under tmux.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/process.h"

extern char** environ;

namespace {

using kr::testing::HaveTmux;
using kr::testing::ReadFile;
using kr::testing::Shell;
using kr::testing::Tmux;

// build/tools/consolecheck, beside build/bin (which may not exist yet).
const std::string kTool = [] {
  std::string bin = KR_BIN_DIR;
  return bin.substr(0, bin.rfind('/')) + "/tools/consolecheck";
}();
const char kUsage[] =
    "Usage: consolecheck\n"
    "  Draws a box of PC line and block characters in colours;\n"
    "  any key ends it.\n";

bool ToolBuilt() { return access(kTool.c_str(), X_OK) == 0; }

// The code points of a UTF-8 line, so that cells can be found by column.
std::u32string Cells(const std::string& utf8) {
  std::u32string out;
  for (size_t i = 0; i < utf8.size();) {
    uint8_t b = uint8_t(utf8[i]);
    size_t len = b < 0x80 ? 1 : (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : 4;
    char32_t u = len == 1 ? b : b & (0x7F >> len);
    for (size_t k = 1; k < len && i + k < utf8.size(); ++k) u = (u << 6) | (uint8_t(utf8[i + k]) & 0x3F);
    out.push_back(u);
    i += len;
  }
  return out;
}

class TerminalProcess : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(ToolBuilt()) << kTool << " is missing: build the consolecheck target"; }
};

TEST_F(TerminalProcess, HeadlessUsageLinesReachStandardError) {
  // A new session: no controlling terminal; output and errors to files.
  kr::testing::TempDir dir("kr-term-headless");
  ASSERT_FALSE(dir.path().empty());
  const std::string out = dir.path() + "/out", err = dir.path() + "/err";
  const int outFd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  ASSERT_GE(outFd, 0);
  kr::testing::Child::Options o;
  o.args = {kTool, "/?"};
  o.stdoutFd = outFd;
  o.stderrPath = err;
  o.controllingTerminal = true;  // a session of its own; standard input is no terminal
  kr::testing::Child tool(std::move(o));
  close(outFd);
  ASSERT_TRUE(tool.started());
  EXPECT_EQ(tool.Wait(), 1);
  EXPECT_EQ(ReadFile(err), kUsage);
  EXPECT_EQ(ReadFile(out), "");
}

TEST_F(TerminalProcess, UsageStaysOnTheTerminalAfterExit) {
  if (!HaveTmux()) GTEST_SKIP() << "tmux is not installed";
  Tmux t(kTool + " /? 2>err; echo exit=$?");
  ASSERT_TRUE(t.ok());
  ASSERT_TRUE(t.WaitFor("exit="));
  std::vector<std::string> lines = t.Lines();
  EXPECT_EQ(lines[0], "Usage: consolecheck");
  EXPECT_EQ(lines[1], "  Draws a box of PC line and block characters in colours;");
  EXPECT_EQ(lines[2], "  any key ends it.");
  EXPECT_EQ(lines[3], "exit=1");  // the cursor was left below the last line
  // Shown on the terminal, so not copied to standard error.
  EXPECT_EQ(ReadFile(t.dir() + "/err"), "");
}

TEST_F(TerminalProcess, FramedBoxInColoursThenAKeyEndsIt) {
  if (!HaveTmux()) GTEST_SKIP() << "tmux is not installed";
  Tmux t("stty -g >modes.before; " + kTool + "; echo exit=$?; stty -g >modes.after");
  ASSERT_TRUE(t.ok());
  ASSERT_TRUE(t.WaitFor("Press any key"));
  std::vector<std::string> lines = t.Lines();
  // The frame from column 10, row 5 to column 49, row 12 (1-based).
  std::u32string top = Cells(lines[4]), bottom = Cells(lines[11]), side = Cells(lines[6]);
  ASSERT_GE(top.size(), 49u);
  ASSERT_GE(bottom.size(), 49u);
  EXPECT_EQ(top[9], U'\u2554');
  EXPECT_EQ(top.substr(10, 38), std::u32string(38, U'\u2550'));
  EXPECT_EQ(top[48], U'\u2557');
  EXPECT_EQ(bottom[9], U'\u255A');
  EXPECT_EQ(bottom[48], U'\u255D');
  EXPECT_EQ(side[9], U'\u2551');
  EXPECT_EQ(side.substr(10, 16), U" \u2591\u2592\u2593\u2588\u2584\u2580\u258C\u2590 \u00B7 \u2666 \u2191\u2193");
  EXPECT_EQ(side[27], U'\u25A0');
  EXPECT_EQ(Cells(lines[7]).substr(10, 18),
            U" \u250C\u2500\u252C\u2500\u2510 \u2552\u2550\u2564\u2550\u2555 \u2553\u2500\u2565\u2500\u2556");
  // Yellow on blue frame: bright yellow (93) on blue (44).
  std::string coloured = t.Lines(true)[4];
  EXPECT_NE(coloured.find("\x1b[93m"), std::string::npos) << coloured;
  EXPECT_NE(coloured.find("\x1b[44m"), std::string::npos) << coloured;
  EXPECT_EQ(t.Format("#{cursor_flag}"), "0");  // hidden while it waits

  t.SendKeys("q");
  ASSERT_TRUE(t.WaitFor("exit="));
  lines = t.Lines();
  EXPECT_EQ(lines[12], "exit=0");
  EXPECT_EQ(Cells(lines[4])[9], U'\u2554');  // the last screen is still there
  // Restored: cursor shown, main screen, no mouse reporting, same modes.
  EXPECT_EQ(t.Format("#{cursor_flag} #{alternate_on} #{mouse_any_flag}#{mouse_button_flag}#{mouse_sgr_flag}"),
            "1 0 000");
  for (int i = 0; i < 100 && ReadFile(t.dir() + "/modes.after").empty(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(ReadFile(t.dir() + "/modes.before").empty());
  EXPECT_EQ(ReadFile(t.dir() + "/modes.after"), ReadFile(t.dir() + "/modes.before"));
}

TEST_F(TerminalProcess, SmallTerminalNoticeAndSignalRestores) {
  if (!HaveTmux()) GTEST_SKIP() << "tmux is not installed";
  Tmux t("stty -g >modes.before; " + kTool + " & echo $! >pid; wait $!; echo exit=$?; stty -g >modes.after");
  ASSERT_TRUE(t.ok());
  ASSERT_TRUE(t.WaitFor("Press any key"));
  // Shrink the pane: the notice replaces the screen; grow it: the screen is back.
  t.Run("resize-window -x 70 -y 20");
  ASSERT_TRUE(t.WaitFor("terminal is 70\u00d720; 80\u00d725 needed"));
  t.Run("resize-window -x 80 -y 25");
  ASSERT_TRUE(t.WaitFor("Press any key"));
  // SIGTERM ends it through its exit procedures (code 1, as a hang-up) and
  // restores the terminal.
  std::string pid = ReadFile(t.dir() + "/pid");
  ASSERT_FALSE(pid.empty());
  ASSERT_EQ(kill(pid_t(std::stoi(pid)), SIGTERM), 0);
  ASSERT_TRUE(t.WaitFor("exit="));
  std::string exitLine;
  for (const std::string& l : t.Lines())
    if (l.rfind("exit=", 0) == 0) exitLine = l;
  EXPECT_EQ(exitLine, "exit=1");
  EXPECT_EQ(t.Format("#{cursor_flag} #{alternate_on} #{mouse_any_flag}#{mouse_button_flag}#{mouse_sgr_flag}"),
            "1 0 000");
  for (int i = 0; i < 100 && ReadFile(t.dir() + "/modes.after").empty(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(ReadFile(t.dir() + "/modes.after"), ReadFile(t.dir() + "/modes.before"));
}

}  // namespace

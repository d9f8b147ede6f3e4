// The real gridbane binary: played by the sysop in a pseudo-terminal under
// tmux, and by a caller over a loopback telnet connection, with and without
// a RIPscrip terminal, and a caller who hangs up mid-game.
#include "tests/support/process.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "tests/support/door_process.h"
#include "tests/support/pyte_screen.h"

namespace {

using namespace std::chrono_literals;
using kr::testing::DoorProcess;
using kr::testing::HaveTmux;
using kr::testing::ReadFile;
using kr::testing::TelnetCaller;
using kr::testing::TelnetSession;
using kr::testing::Tmux;

constexpr size_t npos = std::string::npos;
constexpr size_t kEmptyHiScoreFile = 141 + 30 * 128;

class ProgramDir : public kr::testing::ProgramDir {
 public:
  ProgramDir() : kr::testing::ProgramDir("gridbane", "GBANE.HSC") {}
};

TEST(GridbaneProcess, LocalGameInATerminal) {
  if (!HaveTmux()) GTEST_SKIP() << "tmux is not installed";
  ProgramDir d;
  ASSERT_EQ(access(d.Binary().c_str(), X_OK), 0) << d.Binary() << " is not built";
  Tmux t("stty -g >modes.before; ./gridbane Test Player; echo exit=$?; stty -g >modes.after", d.dir());
  ASSERT_TRUE(t.ok());
  ASSERT_TRUE(t.WaitFor("Select A Skill Level:"));
  t.SendKeys("N");
  ASSERT_TRUE(t.WaitFor("Start Sweeping!"));
  // The Novice grid: eight rows of eight middle dots from column 28, row 8.
  const std::string dots = "\u00b7\u00b7\u00b7\u00b7\u00b7\u00b7\u00b7\u00b7";
  std::vector<std::string> lines = t.Lines();
  for (int r = 7; r < 15; ++r) EXPECT_NE(lines[size_t(r)].find(dots), npos) << lines[size_t(r)];
  EXPECT_NE(lines[2].find("Novice"), npos) << lines[2];
  EXPECT_NE(lines[0].find("Local mode."), npos) << lines[0];
  // The terminal's mouse is the local mouse, so the grid is played with it
  // (no keyboard cursor). The terminal reports every move of the pointer,
  // so SPACE marks the cell under it: (1, 1) at column 29, row 9.
  EXPECT_EQ(t.Format("#{mouse_all_flag}"), "1") << "pointer moves are not reported";
  t.SendKeys("-l \"$(printf '\\033[<35;29;9M')\"");
  t.SendKeys("Space");
  EXPECT_TRUE(kr::testing::WaitUntil([&] { return t.Lines()[8].find("\u00b7\u2666\u00b7") != npos; })) << t.Lines()[8];
  // A left click on cell (0, 0) at column 28, row 8 uncovers it, and row 8
  // loses a dot.
  t.SendKeys("-l \"$(printf '\\033[<0;28;8M')\"");
  t.SendKeys("-l \"$(printf '\\033[<0;28;8m')\"");
  EXPECT_TRUE(kr::testing::WaitUntil([&] { return t.Lines()[7].find(dots) == npos; })) << t.Lines()[7];
  // A mine ends the grid (then ESC asks to leave the game), else ESC asks
  // to leave the grid: whichever question comes is answered.
  t.SendKeys("Escape");
  ASSERT_GE(t.WaitForAny({"Exit the Game?", "Abort this Grid?"}), 0);
  t.SendKeys("Y");
  ASSERT_TRUE(t.WaitFor("Novice High Scores"));
  t.SendKeys("Escape");
  ASSERT_TRUE(t.WaitFor("exit="));
  EXPECT_TRUE(t.WaitFor("exit=0")) << t.Lines()[24];
  kr::testing::WaitUntil([&] { return ReadFile(d.dir() + "/modes.after").find('\n') != std::string::npos; });
  EXPECT_EQ(ReadFile(d.dir() + "/modes.before"), ReadFile(d.dir() + "/modes.after"));
  EXPECT_EQ(d.hiScores().size(), kEmptyHiScoreFile);
}

TEST(GridbaneProcess, RipCallerOverTelnetClicksTheGrid) {
  ProgramDir d;
  ASSERT_EQ(access(d.Binary().c_str(), X_OK), 0) << d.Binary() << " is not built";
  TelnetSession s(d);
  ASSERT_TRUE(s.ok());
  TelnetCaller& c = s.caller;
  size_t at = s.AnswerRipAndWaitForMenu();
  ASSERT_NE(at, npos);
  EXPECT_LT(c.data().find("Select A Skill Level:"), at);
  ASSERT_NE(at = kr::testing::TypeUntil(c, "N", "<>Start Sweeping\\!", at), npos);
  // KRPC_RIP unset: the compat form, whose pointer texts are decimal in
  // every terminal.
  EXPECT_NE(c.data().find("\x0b$X$:$Y$"), npos);
  EXPECT_NE(c.data().find("<><>^J$X$:$Y$"), npos);
  // The block of 4 x 4 cells copied three times.
  const std::string board = c.data().substr(c.data().rfind("Mines"));
  size_t puts = 0;
  for (size_t p = board.find("|1P"); p != npos; p = board.find("|1P", p + 1)) ++puts;
  EXPECT_EQ(puts, 18u);
  c.Send(
      "\x0b"
      "0300:0150");  // a click on cell (4, 2): a new kind of cell, so a button
  ASSERT_NE(c.WaitFor("|1U", at), npos);
  // A mine ends the grid, else the grid goes on: whichever question ESC
  // brings is answered.
  EXPECT_EQ(s.Quit(at, std::vector<std::string>{"Exit the Game?", "Abort this Grid?"}, "Novice High Scores"), 0)
      << ReadFile(d.dir() + "/stderr");
}

TEST(GridbaneProcess, TextCallerOverTelnetGetsAnsiAndPlaysWithKeys) {
  ProgramDir d;
  ASSERT_EQ(access(d.Binary().c_str(), X_OK), 0) << d.Binary() << " is not built";
  TelnetSession s(d);
  ASSERT_TRUE(s.ok());
  TelnetCaller& c = s.caller;
  size_t at = c.WaitFor("Select A Skill Level:", 0, 30000ms);
  ASSERT_NE(at, npos);
  ASSERT_NE(at = kr::testing::TypeUntil(c, "N", "Start Sweeping!", at), npos);
  EXPECT_NE(c.data().find("\xFA\xFA\xFA\xFA\xFA\xFA\xFA\xFA"), npos) << "a row of covered cells";
  const size_t before = c.data().size();
  ASSERT_NE(kr::testing::TypeUntil(c, " ", "\x04", before), npos) << "the mark's diamond";  // marks the cursor's cell
  EXPECT_EQ(s.Quit(at, "Abort this Grid?", "Novice High Scores"), 0) << ReadFile(d.dir() + "/stderr");
  EXPECT_EQ(c.data().find("|1U"), npos);  // never RIP
}

TEST(GridbaneProcess, TelnetCallersCrLfEnterThenACursorKeyBothAct) {
  // PuTTY sends Enter as CR LF: the LF must not start a pointer report that
  // swallows the next key.
  ProgramDir d;
  ASSERT_EQ(access(d.Binary().c_str(), X_OK), 0) << d.Binary() << " is not built";
  TelnetSession s(d);
  ASSERT_TRUE(s.ok());
  TelnetCaller& c = s.caller;
  size_t at = c.WaitFor("Select A Skill Level:", 0, 30000ms);
  ASSERT_NE(at, npos);
  c.Send("N");
  ASSERT_NE(at = c.WaitFor("Start Sweeping!", at), npos);
  std::this_thread::sleep_for(200ms);
  c.Send("\r\n");    // uncovers the cursor's cell (0, 0)
  c.Send("\x1b[C");  // Right: the highlight to (1, 0)
  std::this_thread::sleep_for(1000ms);
  c.WaitFor("never sent", 0, 300ms);  // takes in what arrived
  const auto screen = kr::testing::EmulatedScreen(c.data());
  ASSERT_EQ(screen.size(), 24u) << "the terminal emulator (python3-pyte) did not run";
  // Row 8 of the caller's screen holds the grid's first row from column 28.
  // The highlight is the cell in complemented colours: the only one that
  // blinks.
  const auto& row = screen[7];
  EXPECT_NE(row[27].ch, 0xFA) << "(0, 0) is uncovered";
  std::string highlighted;
  for (size_t col = 27; col < 35; ++col) highlighted += (row[col].attr & 0x80) ? '#' : '.';
  EXPECT_EQ(highlighted, ".#......") << "the highlight is on (1, 0)";
  const bool over = c.data().find("Exit the Game?") != npos || c.data().find("Blammo") != npos;
  EXPECT_EQ(s.Quit(at, over ? "Exit the Game?" : "Abort this Grid?", "Novice High Scores"), 0)
      << ReadFile(d.dir() + "/stderr");
}

TEST(GridbaneProcess, HangUpMidGameEndsWithCodeOneAndLeavesTheScores) {
  ProgramDir d;
  ASSERT_EQ(access(d.Binary().c_str(), X_OK), 0) << d.Binary() << " is not built";
  TelnetSession s(d);
  ASSERT_TRUE(s.ok());
  TelnetCaller& c = s.caller;
  DoorProcess& door = s.door;
  size_t at = s.AnswerRipAndWaitForMenu();
  ASSERT_NE(at, npos);
  ASSERT_NE(at = kr::testing::TypeUntil(c, "N", "<>Start Sweeping\\!", at), npos);
  c.HangUp();
  EXPECT_EQ(door.Wait(), 1);
  const std::string hsc = d.hiScores();
  ASSERT_EQ(hsc.size(), kEmptyHiScoreFile);
  for (int i = 0; i < 30; ++i) EXPECT_EQ(uint8_t(hsc[141 + 128 * size_t(i)]), 0xFF) << "place " << i;
}

}  // namespace

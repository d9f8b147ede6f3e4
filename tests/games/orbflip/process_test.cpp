// The real orbflip binary: played by the sysop in a pseudo-terminal under
// tmux, and by a caller over a loopback telnet connection, with and without
// a RIPscrip terminal, and a caller who hangs up mid-game.
#include "tests/support/process.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "tests/games/orbflip/program_dir.h"
#include "tests/support/door_process.h"

namespace {

using namespace std::chrono_literals;
using kr::testing::HaveTmux;
using kr::testing::ReadFile;
using kr::testing::Shell;
using kr::testing::Tmux;

const std::string& kBinary = kr::testing::kOrbflipBinary;
using ProgramDir = kr::testing::OrbflipDir;
using kr::testing::DoorProcess;
using kr::testing::TelnetCaller;
using kr::testing::TelnetSession;

TEST(OrbflipProcess, LocalGameInATerminal) {
  if (!HaveTmux()) GTEST_SKIP() << "tmux is not installed";
  ASSERT_EQ(access(kBinary.c_str(), X_OK), 0) << kBinary << " is not built";
  ProgramDir d;
  Tmux t("stty -g >modes.before; ./orbflip Test Player; echo exit=$?; stty -g >modes.after", d.dir());
  ASSERT_TRUE(t.ok());
  ASSERT_TRUE(t.WaitFor("Select A Skill Level:"));
  t.SendKeys("N");
  ASSERT_TRUE(t.WaitFor("Your move."));
  std::vector<std::string> lines = t.Lines();
  EXPECT_NE(lines[2].find("Novice"), std::string::npos) << lines[2];
  // Row 4 of the board (screen row 11) holds a white and a black piece, and
  // so does row 5; two full blocks each.
  int blocks = 0;
  for (const std::string& l : lines)
    for (size_t p = l.find("\u2588\u2588"); p != std::string::npos; p = l.find("\u2588\u2588", p + 6)) ++blocks;
  EXPECT_GE(blocks, 4);  // the four pieces (and the score boxes' samples)
  EXPECT_NE(lines[0].find("Local mode."), std::string::npos) << lines[0];
  t.SendKeys("Escape");
  ASSERT_TRUE(t.WaitFor("Abort this Game?"));
  t.SendKeys("Y");
  ASSERT_TRUE(t.WaitFor("Novice High Scores"));
  t.SendKeys("Escape");
  ASSERT_TRUE(t.WaitFor("exit="));
  EXPECT_TRUE(t.WaitFor("exit=0")) << t.Lines()[24];
  kr::testing::WaitUntil([&] { return ReadFile(d.dir() + "/modes.after").find('\n') != std::string::npos; });
  EXPECT_EQ(ReadFile(d.dir() + "/modes.before"), ReadFile(d.dir() + "/modes.after"));
  EXPECT_EQ(d.hiScores().size(), 141u + 30 * 128);
}

constexpr size_t npos = std::string::npos;

TEST(OrbflipProcess, RipCallerOverTelnetPlaysAMoveWithAClick) {
  ASSERT_EQ(access(kBinary.c_str(), X_OK), 0) << kBinary << " is not built";
  ProgramDir d;
  TelnetSession s(d);
  ASSERT_TRUE(s.ok());
  TelnetCaller& c = s.caller;
  size_t at = s.AnswerRipAndWaitForMenu();
  ASSERT_NE(at, npos);
  EXPECT_LT(c.data().find("Select A Skill Level:"), at);
  ASSERT_NE(at = kr::testing::TypeUntil(c, "N", "<>Your move.", at), npos);
  EXPECT_NE(c.data().find("\x0b$X$:$Y$"), npos);  // KRPC_RIP unset: the compat form
  c.Send(
      "\x0b"
      "0300:0130");  // (5, 3)
  ASSERT_NE(at = c.WaitFor("<>My move.", at), npos);
  EXPECT_NE(c.data().find("|o", at - 2000), npos);  // the flip animation came before
  ASSERT_NE(at = c.WaitFor("<>Your move.", at), npos);
  EXPECT_EQ(s.Quit(at, "Abort this Game?", "Novice High Scores"), 0) << ReadFile(d.dir() + "/stderr");
}

TEST(OrbflipProcess, TextCallerOverTelnetGetsAnsiAndPlaysWithKeys) {
  ASSERT_EQ(access(kBinary.c_str(), X_OK), 0) << kBinary << " is not built";
  ProgramDir d;
  TelnetSession s(d);
  ASSERT_TRUE(s.ok());
  TelnetCaller& c = s.caller;
  // Unanswered queries (two tries), then the text screen.
  size_t at = c.WaitFor("Select A Skill Level:", 0, 30000ms);
  ASSERT_NE(at, npos);
  EXPECT_EQ(c.data().find("|1U"), npos);
  ASSERT_NE(at = kr::testing::TypeUntil(c, "N", "Your move.", at), npos);
  EXPECT_NE(c.data().find("\x1b["), npos);
  ASSERT_NE(at = kr::testing::TypeUntil(c, "35", "My move.", at), npos);  // row 3, column 5
  ASSERT_NE(at = c.WaitFor("Your move.", at), npos);
  EXPECT_EQ(s.Quit(at, "Abort this Game?", "Novice High Scores"), 0) << ReadFile(d.dir() + "/stderr");
  EXPECT_EQ(c.data().find("|1U"), npos);  // never RIP
}

TEST(OrbflipProcess, CarrierDropMidGameEndsWithCodeOne) {
  ASSERT_EQ(access(kBinary.c_str(), X_OK), 0) << kBinary << " is not built";
  ProgramDir d;
  TelnetSession s(d);
  ASSERT_TRUE(s.ok());
  TelnetCaller& c = s.caller;
  DoorProcess& door = s.door;
  size_t at = s.AnswerRipAndWaitForMenu();
  ASSERT_NE(at, npos);
  ASSERT_NE(at = kr::testing::TypeUntil(c, "N", "<>Your move.", at), npos);
  c.HangUp();
  EXPECT_EQ(door.Wait(), 1);
  const std::string hsc = d.hiScores();
  ASSERT_EQ(hsc.size(), 141u + 30 * 128);
  for (int i = 0; i < 30; ++i) EXPECT_EQ(uint8_t(hsc[141 + 128 * size_t(i)]), 0xFF) << "place " << i;
}

}  // namespace

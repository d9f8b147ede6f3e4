// The real orbflip binary: played by the sysop in a pseudo-terminal under
// tmux, and by a caller over a loopback telnet connection, with and without
// a RIPscrip terminal, and a caller who hangs up mid-game.
#include <unistd.h>

#include <gtest/gtest.h>

#include "tests/support/door.h"
#include "tests/support/process.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using kr::testing::HaveTmux;
using kr::testing::ReadFile;
using kr::testing::Shell;
using kr::testing::Tmux;

const std::string kBinary = std::string(KR_BIN_DIR) + "/orbflip";

// A scratch directory holding a copy of the program, so that its
// ORBFLIP.HSC (kept beside the program) lands there too.
class ProgramDir {
 public:
  ProgramDir() {
    char tmpl[] = "/tmp/kr-orbflip-proc-XXXXXX";
    dir_ = mkdtemp(tmpl);
    std::filesystem::copy_file(kBinary, dir_ + "/orbflip");
  }
  ~ProgramDir() { std::filesystem::remove_all(dir_); }
  const std::string& dir() const { return dir_; }
  std::string program() const { return dir_ + "/orbflip"; }
  std::string hiScores() const { return ReadFile(dir_ + "/ORBFLIP.HSC"); }

 private:
  std::string dir_;
};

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
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(ReadFile(d.dir() + "/modes.before"), ReadFile(d.dir() + "/modes.after"));
  EXPECT_EQ(d.hiScores().size(), 141u + 30 * 128);
}

using TelnetCaller = kr::testing::Caller;
using kr::testing::FreePort;

// The door started for a caller on COM1 behind a telnet listener, with no
// sysop's terminal; killed if a test leaves it running.
class DoorProcess : public kr::testing::DoorProcess {
 public:
  DoorProcess(const ProgramDir& d, int port) : kr::testing::DoorProcess(Telnet(d, port)) {}

 private:
  static kr::testing::Launch Telnet(const ProgramDir& d, int port) {
    kr::testing::Launch l;
    l.argv = {d.program(), "-c1", "-s38400", "-t30", "Test Caller"};
    l.env = {"KRPC_COM1=telnet-listen:127.0.0.1:" + std::to_string(port), "KRPC_CONSOLE=none"};
    l.dir = d.dir();
    l.stderrPath = d.dir() + "/stderr";
    return l;
  }
};

constexpr size_t npos = std::string::npos;

TEST(OrbflipProcess, RipCallerOverTelnetPlaysAMoveWithAClick) {
  ASSERT_EQ(access(kBinary.c_str(), X_OK), 0) << kBinary << " is not built";
  ProgramDir d;
  const int port = FreePort();
  DoorProcess door(d, port);
  ASSERT_TRUE(door.started());
  TelnetCaller c(port);
  ASSERT_TRUE(c.connected());
  size_t at = c.WaitFor("RIP?\x1b[!\r");
  ASSERT_NE(at, npos);
  c.Send("RIPSCRIP015400");
  ASSERT_NE(at = c.WaitFor("Select A Skill Level:", at), npos);
  ASSERT_NE(c.WaitFor("|#|#|#", at), npos);
  c.Send("N");
  ASSERT_NE(at = c.WaitFor("<>Your move.", at), npos);
  EXPECT_NE(c.data().find("\x0b$XY$"), npos);
  c.Send("\x0b" "0300:0130");  // (5, 3)
  ASSERT_NE(at = c.WaitFor("<>My move.", at), npos);
  EXPECT_NE(c.data().find("|o", at - 2000), npos);  // the flip animation came before
  ASSERT_NE(at = c.WaitFor("<>Your move.", at), npos);
  std::this_thread::sleep_for(100ms);
  c.Send("\x1b");
  ASSERT_NE(at = c.WaitFor("Abort this Game?", at), npos);
  c.Send("Y");
  ASSERT_NE(at = c.WaitFor("Novice High Scores", at), npos);
  std::this_thread::sleep_for(100ms);
  c.Send("\x1b");
  EXPECT_EQ(door.Wait(), 0) << ReadFile(d.dir() + "/stderr");
}

TEST(OrbflipProcess, TextCallerOverTelnetGetsAnsiAndPlaysWithKeys) {
  ASSERT_EQ(access(kBinary.c_str(), X_OK), 0) << kBinary << " is not built";
  ProgramDir d;
  const int port = FreePort();
  DoorProcess door(d, port);
  ASSERT_TRUE(door.started());
  TelnetCaller c(port);
  ASSERT_TRUE(c.connected());
  // Unanswered queries (two tries), then the text screen.
  size_t at = c.WaitFor("Select A Skill Level:", 0, 10000ms);
  ASSERT_NE(at, npos);
  EXPECT_EQ(c.data().find("|1U"), npos);
  c.Send("N");
  ASSERT_NE(at = c.WaitFor("Your move.", at), npos);
  EXPECT_NE(c.data().find("\x1b["), npos);
  std::this_thread::sleep_for(100ms);
  c.Send("35");  // row 3, column 5
  ASSERT_NE(at = c.WaitFor("My move.", at), npos);
  ASSERT_NE(at = c.WaitFor("Your move.", at), npos);
  std::this_thread::sleep_for(100ms);
  c.Send("\x1b");
  ASSERT_NE(at = c.WaitFor("Abort this Game?", at), npos);
  c.Send("Y");
  ASSERT_NE(at = c.WaitFor("Novice High Scores", at), npos);
  std::this_thread::sleep_for(100ms);
  c.Send("\x1b");
  EXPECT_EQ(door.Wait(), 0) << ReadFile(d.dir() + "/stderr");
  EXPECT_EQ(c.data().find("|1U"), npos);  // never RIP
}

TEST(OrbflipProcess, CarrierDropMidGameEndsWithCodeOne) {
  ASSERT_EQ(access(kBinary.c_str(), X_OK), 0) << kBinary << " is not built";
  ProgramDir d;
  const int port = FreePort();
  DoorProcess door(d, port);
  ASSERT_TRUE(door.started());
  TelnetCaller c(port);
  ASSERT_TRUE(c.connected());
  size_t at = c.WaitFor("RIP?\x1b[!\r");
  ASSERT_NE(at, npos);
  c.Send("RIPSCRIP015400");
  ASSERT_NE(at = c.WaitFor("|#|#|#", at), npos);
  c.Send("N");
  ASSERT_NE(at = c.WaitFor("<>Your move.", at), npos);
  c.HangUp();
  EXPECT_EQ(door.Wait(), 1);
  const std::string hsc = d.hiScores();
  ASSERT_EQ(hsc.size(), 141u + 30 * 128);
  for (int i = 0; i < 30; ++i) EXPECT_EQ(uint8_t(hsc[141 + 128 * size_t(i)]), 0xFF) << "place " << i;
}

}  // namespace

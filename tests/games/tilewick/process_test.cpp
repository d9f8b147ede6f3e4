// The real tilewick binary: played by the sysop in a pseudo-terminal under
// tmux, by a RIPscrip caller over a loopback telnet connection, refused to
// a caller without RIPscrip started from a DOOR.SYS, and a caller who hangs
// up mid-game.
#include "tests/support/process.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "games/tilewick/board.h"
#include "tests/games/tilewick/program_fixture.h"
#include "tests/support/door_process.h"

namespace tilewick::testing {
namespace {

using namespace std::chrono_literals;
using kr::testing::DoorProcess;
using kr::testing::HaveTmux;
using kr::testing::ReadFile;
using kr::testing::TelnetCaller;
using kr::testing::Tmux;
using kr::testing::TypeUntil;
using kr::testing::TypeUntilAnswered;
using kr::testing::WaitUntil;

constexpr size_t npos = std::string::npos;
constexpr size_t kEmptyHiScoreFile = 141 + 30 * 128;

class ProgramDir : public kr::testing::ProgramDir {
 public:
  ProgramDir() : kr::testing::ProgramDir("tilewick", "TWICK.HSC") {}
};

// The program started with `args` for a caller on COM1 behind a telnet
// listener, and that caller connected to it.
struct CallerSession : kr::testing::TelnetSession {
  explicit CallerSession(const ProgramDir& d, const std::vector<std::string>& args = kr::testing::kCallerOnCom1)
      : TelnetSession(d, {}, args) {}
};

// The 4 x 4 board on the sysop's terminal: the label rows of the boxes
// (screen rows 5, 8, 11, 14), with the box sides turned back into single
// characters so that columns count as on the PC.
std::string BoardOnTerminal(const std::vector<std::string>& lines) {
  std::string board;
  for (int r = 1; r <= 4; ++r) {
    std::string row = lines[size_t(BoxRow(r))];
    for (size_t p = row.find("\u2502"); p != npos; p = row.find("\u2502", p)) row.replace(p, 3, "|");
    for (int c = 1; c <= 4; ++c) {
      const size_t at = size_t(BoxColumn(c) + 3 - 1);
      board.push_back(at < row.size() && row[at] != ' ' ? row[at] : '.');
    }
  }
  return board;
}

// What a telnet caller received, without the NUL that telnet puts after a
// carriage return for a peer that did not agree to binary.
std::string Received(const TelnetCaller& c) {
  std::string got = c.data();
  std::erase(got, '\0');
  return got;
}

// A label next to the blank of a 4 x 4 board (labels row by row, "." the
// blank).
char NextToBlank(const std::string& board) {
  const int b = int(board.find('.'));
  for (int p : {b - 4, b + 4, b % 4 > 0 ? b - 1 : -1, b % 4 < 3 ? b + 1 : -1})
    if (p >= 0 && p < 16) return board[size_t(p)];
  return '?';
}

// Answers the RIP query, picks `size` and `factor`, and waits for the
// jumbled board: where its message arrived, npos when something did not.
// The door runs with KRPC_RIP unset, so the terminal gets the compat form
// (the mix-up question as buttons) whatever its reply.
size_t StartRipGame(TelnetCaller& c, const std::string& size, const std::string& factor) {
  size_t at = c.WaitFor("RIP?\x1b[!\r");
  if (at == npos) return npos;
  c.Send("RIPSCRIP015400");
  if ((at = c.WaitFor("Select A Puzzle Size:", at)) == npos || (at = c.WaitFor("|#|#|#", at)) == npos) return npos;
  if ((at = TypeUntil(c, size, kMixupButtonsDrawn, at)) == npos) return npos;
  return TypeUntil(c, factor, kPutItBack, at);
}

TEST(TilewickProcess, NoCarrierCheckingOptionIsAUsageError) {
  ProgramDir d;
  ASSERT_EQ(access(d.Binary().c_str(), X_OK), 0) << d.Binary() << " is not built";
  std::string out;
  const int code = kr::testing::Shell("cd " + d.dir() + " && KRPC_CONSOLE=none ./tilewick -n Test Player 2>&1", &out);
  EXPECT_EQ(code, 1);
  EXPECT_NE(out.find("   -o        = Disable output buffering"), npos) << out;
  EXPECT_EQ(out.find("-n "), npos) << out;
  EXPECT_EQ(d.hiScores(), "");  // the game never started
}

TEST(TilewickProcess, LocalGameInATerminal) {
  if (!HaveTmux()) GTEST_SKIP() << "tmux is not installed";
  ProgramDir d;
  ASSERT_EQ(access(d.Binary().c_str(), X_OK), 0) << d.Binary() << " is not built";
  Tmux t("stty -g >modes.before; ./tilewick Test Player; echo exit=$?; stty -g >modes.after", d.dir());
  ASSERT_TRUE(t.ok());
  ASSERT_TRUE(t.WaitFor("Select A Puzzle Size (4/5/6):"));
  t.SendKeys("4");
  ASSERT_TRUE(t.WaitFor("Enter jumble factor (0-9):"));
  t.SendKeys("0");
  ASSERT_TRUE(t.WaitFor("Ok, now put it back the way it was."));
  std::vector<std::string> lines = t.Lines();
  EXPECT_NE(lines[0].find("Local mode."), npos) << lines[0];
  // The boxed letters: a frame of single lines around each tile.
  EXPECT_NE(lines[3].find("\u250c\u2500\u2500\u2500\u2500\u2500\u2510"), npos) << lines[3];
  EXPECT_NE(lines[5].find("\u2514\u2500\u2500\u2500\u2500\u2500\u2518"), npos) << lines[5];
  EXPECT_NE(lines[15].find("^N = New Game"), npos) << lines[15];
  const std::string before = BoardOnTerminal(lines);
  ASSERT_EQ(std::count(before.begin(), before.end(), '.'), 1) << before;
  const char tile = NextToBlank(before);
  t.SendKeys(std::string(1, tile));
  std::string after = before;
  std::swap(after[before.find(tile)], after[before.find('.')]);
  WaitUntil([&] { return BoardOnTerminal(t.Lines()) == after; });
  EXPECT_EQ(BoardOnTerminal(t.Lines()), after) << "typed " << tile;
  t.SendKeys("Escape");
  ASSERT_TRUE(t.WaitFor("Abort this Puzzle?"));
  t.SendKeys("Y");
  ASSERT_TRUE(t.WaitFor("Press any key to continue..."));
  EXPECT_NE(t.Lines()[0].find("4x4 High Scores"), npos);
  t.SendKeys("Escape");
  ASSERT_TRUE(t.WaitFor("exit="));
  EXPECT_TRUE(t.WaitFor("exit=0")) << t.Lines()[24];
  WaitUntil([&] { return ReadFile(d.dir() + "/modes.after").find('\n') != npos; });
  EXPECT_EQ(ReadFile(d.dir() + "/modes.before"), ReadFile(d.dir() + "/modes.after"));
  EXPECT_EQ(d.hiScores().size(), kEmptyHiScoreFile);
}

TEST(TilewickProcess, RipCallerOverTelnetPlaysAMoveWithAClick) {
  ProgramDir d;
  ASSERT_EQ(access(d.Binary().c_str(), X_OK), 0) << d.Binary() << " is not built";
  CallerSession s(d);
  DoorProcess& door = s.door;
  TelnetCaller& c = s.caller;
  ASSERT_TRUE(door.started());
  ASSERT_TRUE(c.connected());
  size_t at = StartRipGame(c, "4", "0");
  ASSERT_NE(at, npos) << c.data();
  const std::string before = BoardFromRip(Received(c), 4);
  ASSERT_EQ(std::count(before.begin(), before.end(), '.'), 1) << before;
  ASSERT_EQ(before.find('?'), npos) << before;
  // A click on a tile next to the blank: its mouse field's report.
  const char tile = NextToBlank(before);
  c.Send(ClickOn(int(before.find(tile)) + 1));
  ASSERT_NE(at = c.WaitFor("|#|#|#", at), npos);
  std::string after = before;
  std::swap(after[before.find(tile)], after[before.find('.')]);
  EXPECT_EQ(BoardFromRip(Received(c), 4), after) << "clicked " << tile;
  EXPECT_EQ(s.Quit(at, "Abort this Puzzle?", "4x4 High Scores"), 0) << ReadFile(d.dir() + "/stderr");
}

TEST(TilewickProcess, ACallerWithoutRipFromADoorSysIsToldWhyAndLetGo) {
  ProgramDir d;
  ASSERT_EQ(access(d.Binary().c_str(), X_OK), 0) << d.Binary() << " is not built";
  {
    std::ofstream f(d.dir() + "/DOOR.SYS", std::ios::binary);
    const char* lines[] = {"COM1:",       "38400", "8", "1", "38400", "Y", "Y", "Y", "Y",  "Jane Doe",
                           "Springfield", "",      "",  "",  "",      "",  "",  "",  "30", "GR"};
    for (const char* l : lines) f << l << "\r\n";
  }
  CallerSession s(d, {});  // no arguments: everything from DOOR.SYS
  DoorProcess& door = s.door;
  TelnetCaller& c = s.caller;
  ASSERT_TRUE(door.started());
  ASSERT_TRUE(c.connected());
  // Both queries go unanswered.
  const std::string told =
      "This online game requires compatibility with RIPscrip 1.50 or higher.\r\n\r\nPress any key...";
  ASSERT_NE(c.WaitFor("Press any key...", 0, 30000ms), npos) << c.data();
  const std::string got = Received(c);
  EXPECT_NE(got.find(told), npos) << got;
  EXPECT_EQ(got.find("RIP?\x1b[!\r\x1b[KRIP?\x1b[!\r\x1b[KThis online game"), 0u) << got;  // two queries
  int code = -1;
  TypeUntilAnswered([&] { return c.Send(" "); },
                    [&](std::chrono::milliseconds limit) { return (code = door.Wait(limit)) != -1; });
  EXPECT_EQ(code, 0);
  EXPECT_NE(ReadFile(d.dir() + "/stderr").find("This online game requires compatibility with RIPscrip 1.50"), npos);
  EXPECT_EQ(c.data().find("|1U"), npos);              // never a RIP screen
  EXPECT_EQ(c.data().find("Select A Puzzle"), npos);  // nor the game
}

using TilewickProcessRun = TilewickRun;

TEST_F(TilewickProcessRun, AHangUpMidGameEndsWithCodeOneAndLeavesTheScoresAlone) {
  // A table with an entry, from a won game on the virtual machine.
  Type("0O \x1bY ");
  ASSERT_EQ(RunFrom(kLocalArgs, 4,
                    [](Puzzle& pz) {
                      SetBoard(pz, "ABCDEFGHIJKLMN.O");
                      pz.level = 5;
                      pz.turns = 9;
                    }),
            0);
  ASSERT_EQ(HiScorePlace(1, 1).turns, 10);
  const std::string scores = HiScoreFile();

  ProgramDir d;
  ASSERT_EQ(access(d.Binary().c_str(), X_OK), 0) << d.Binary() << " is not built";
  std::ofstream(d.dir() + "/TWICK.HSC", std::ios::binary) << scores;
  CallerSession s(d);
  ASSERT_TRUE(s.door.started());
  ASSERT_TRUE(s.caller.connected());
  ASSERT_NE(StartRipGame(s.caller, "4", "3"), npos) << s.caller.data();
  s.caller.Send("\x1a");  // the table on the caller's screen, then gone
  ASSERT_NE(s.caller.WaitFor("Level  Turns"), npos);
  s.caller.HangUp();
  EXPECT_EQ(s.door.Wait(), 1);
  EXPECT_EQ(d.hiScores(), scores);
}

}  // namespace
}  // namespace tilewick::testing

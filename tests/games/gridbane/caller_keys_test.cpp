// gridbane for callers on today's terminals: the keys their terminals send
// for Home, End, PgUp and PgDn, a lone ESC, and the text screen as it looks
// through a BBS that turns every line feed into CR LF.
#include "tests/games/gridbane/program_fixture.h"
#include "tests/support/pyte_screen.h"

namespace gridbane::testing {
namespace {

using GridbaneKeys = GridbaneRun;

const std::vector<std::string> kBottomRows{"........", "........", "........", "........",
                                           "........", "........", "**......", "********"};

TEST_F(GridbaneKeys, TextCallersVt220AndXtermKeysMoveTheCursor) {
  ReactiveCaller& c = Caller(false);
  c.On("Start Sweeping!", "")
      .On("Start Sweeping!", "\x1b[6~", 1000)  // PgDn: to the last row
      .Also("\x1b[F", 1500)                    // End: to the last column
      .Also(" ", 2000)                         // marks (7, 7)
      .Also("\x1b", 3000)                      // a lone ESC still asks
      .On("Abort this Grid?", "Y")
      .On("Time", "\x1b", 1000);
  ASSERT_EQ(RunOn(kCallerArgs, 1, kBottomRows), 0);
  ASSERT_EQ(c.stepsFired(), 4u);
  EXPECT_EQ(Game().cursor.c, 7);
  EXPECT_EQ(Game().cursor.r, 7);
  EXPECT_EQ(Game().field.At(7, 7), kMarkedMine);
  EXPECT_EQ(Game().field.At(0, 7), kCoveredMine) << "the mark went to the cursor's cell only";
}

TEST_F(GridbaneKeys, RipCallersCursorKeysNeverOpenTheQuestion) {
  // SyncTERM sends its arrows as ESC [ A: before, the ESC asked "Abort this
  // Grid?" and the rest answered it. Now the keys act as keys, and only the
  // lone ESC asks.
  ReactiveCaller& c = Caller(true);
  c.On("<>Start Sweeping\\!", "")
      .On("<>Start Sweeping\\!", "\x1b[B\x1bOB\x1b[1~\x1b[4~", 1000)
      .Also("\x1b", 3000)
      .On("Abort this Grid?", "Y")
      .On("Time", "\x1b", 1000);
  ASSERT_EQ(RunOn(kCallerArgs, 1, kBottomRows), 0);
  ASSERT_EQ(c.stepsFired(), 4u);
  EXPECT_EQ(Count(c.received(), "Abort this Grid?"), 1);
  // Down twice, Home, End: the (hidden) cursor went with them.
  EXPECT_EQ(Game().cursor.c, 7);
  EXPECT_EQ(Game().cursor.r, 2);
}

// What a text caller's terminal shows is the same whether a BBS between
// passes the door's line feeds on or turns each into CR LF (ENiGMA½ does).
TEST_F(GridbaneKeys, TextScreenIsTheSameThroughABbsThatTurnsLfIntoCrLf) {
  ReactiveCaller& c = Caller(false);
  c.On("Start Sweeping!", "")
      .On("Start Sweeping!", "\x1b[B\x1b[B\x1b[C", 1000)  // down, down, right
      .Also(" ", 1500)                                    // a mark on (1, 2)
      .Also("\x1b[B\x1b[B\x1b[B", 2000)
      .Also("\r", 2500)  // uncovers (1, 5)
      .Also("\x1b[A\x1b[D\x1b[A", 3000)
      .Also("\x17", 3500)  // Ctrl-W: the whole screen again
      .Also("\x1b[B\x1b[B", 4500)
      .Also("\x1b", 5500)
      .On("Abort this Grid?", "Y")
      .On("Time", "\x1b", 1000);
  ASSERT_EQ(RunOn(kCallerArgs, 1, kBottomRows), 0);
  ASSERT_EQ(c.stepsFired(), 4u);
  // Everything up to the question on the board.
  const std::string bytes = c.received().substr(0, c.firedAt()[2]);
  std::string converted;
  for (char ch : bytes) {
    if (ch == '\n') converted.push_back('\r');
    converted.push_back(ch);
  }
  const auto direct = kr::testing::EmulatedScreen(bytes);
  const auto throughBbs = kr::testing::EmulatedScreen(converted);
  ASSERT_EQ(direct.size(), 24u) << "the terminal emulator (python3-pyte) did not run";
  ASSERT_EQ(throughBbs.size(), direct.size());
  std::string diffs;
  for (size_t row = 0; row < direct.size(); ++row)
    for (size_t col = 0; col < direct[row].size(); ++col)
      if (!(throughBbs[row].at(col) == direct[row][col]) && diffs.size() < 1000)
        diffs += "row " + std::to_string(row + 1) + " column " + std::to_string(col + 1) + "; ";
  EXPECT_TRUE(diffs.empty()) << diffs << "\ndirect:\n"
                             << kr::testing::ScreenText(direct) << "through the BBS:\n"
                             << kr::testing::ScreenText(throughBbs);
  EXPECT_EQ(Game().field.At(1, 2), kWrongMark);
  EXPECT_EQ(Game().field.At(1, 5), 2);
}

}  // namespace
}  // namespace gridbane::testing

// Whole tilewick runs for a RIPscrip caller on COM1: the mix-up question,
// the jumble, clicks on the board, the turns box, wins and their ranking.
#include "tests/games/tilewick/program_fixture.h"

namespace tilewick::testing {
namespace {

using TilewickCaller = TilewickRun;

constexpr char kMixupAsked[] = "Level _9_))";
constexpr char kScoreHeader[] = "Level  Turns";

TEST_F(TilewickCaller, FactorZeroJumblesTenMovesAndCountsNoTurns) {
  for (const char* answer : {"0", "\x1b"}) {  // ESC at the question jumbles at level 0 too
    ReactiveCaller& c = Caller(true);
    c.On("Select A Puzzle Size:", "4")
        .On(kMixupAsked, answer)                 // 1
        .On(kPutItBack, "\x14")                  // 2: Ctrl-T
        .On("You have used 0 turns.", "O")       // 3
        .On("$RMF$", "\x1b")                     // 4
        .On("Abort this Puzzle?", "Y")           // 5
        .On(kScoreHeader, "\x1b", 1000);         // 6
    ASSERT_EQ(Run(kCallerArgs), 0);
    ASSERT_EQ(c.stepsFired(), 7u) << c.received().substr(c.received().size() - 300);
    const std::string jumble = c.Between(1, 2);
    EXPECT_EQ(Count(jumble, "<>Jumbling level 0 puzzle."), 1);
    EXPECT_EQ(Count(jumble, "|#|#|#"), 10);
    EXPECT_EQ(Game().puzzle.level, 0);
    EXPECT_EQ(Game().puzzle.turns, 0);
    EXPECT_EQ(BoardFromRip(c.received(), 4), Picture(Game().puzzle));
    EXPECT_NE(c.Find("<>Puzzle aborted."), std::string::npos);
  }
}

}  // namespace
}  // namespace tilewick::testing

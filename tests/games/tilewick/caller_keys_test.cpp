// tilewick for a RIPscrip caller on a terminal of today: the arrow keys it
// sends as escape sequences move tiles and never open the quit question; a
// lone ESC still does.
#include "tests/games/tilewick/program_fixture.h"

namespace tilewick::testing {
namespace {

using TilewickKeys = TilewickRun;

TEST_F(TilewickKeys, RipCallersArrowSequencesMoveTilesWithoutAQuestion) {
  ReactiveCaller& c = Caller(true, /*compat=*/true);  // SyncTERM
  c.On(kMixupButtonsDrawn, "0")
      .On(kPutItBack, "\x1b[A")           // 1: Up: the tile below the blank moves up
      .Also("\x1bOD", 500)                // Left in application mode: the tile right of it
      .Also("\x14", 1000)                 // Ctrl-T
      .On("You have used 2 turns.", "O")  // 2
      .On("$RMF$", "\x1b")                // 3: a lone ESC asks
      .On("Abort this Puzzle?", "Y")      // 4
      .On("Level  Turns", "\x1b", 1000);  // 5
  ASSERT_EQ(RunFrom(kCallerArgs, 4, [](Puzzle& pz) { SetBoard(pz, "ABCDE.FGHIJKLMNO"); }), 0);
  ASSERT_EQ(c.stepsFired(), 6u) << c.received().substr(c.received().size() - 300);
  EXPECT_EQ(Picture(Game().puzzle), "ABCDEIFGHJ.KLMNO");
  EXPECT_EQ(Game().puzzle.turns, 2);
  EXPECT_EQ(Count(c.received(), "Abort this Puzzle?"), 1);
  EXPECT_EQ(BoardFromRip(c.received(), 4), "ABCDEIFGHJ.KLMNO");
}

}  // namespace
}  // namespace tilewick::testing

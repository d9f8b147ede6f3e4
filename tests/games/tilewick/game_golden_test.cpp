// The RIPscrip bytes a caller receives, against the golden files in
// tests/golden/. To write the files anew after an intended change:
//
//   KR_UPDATE_GOLDEN=1 build/tests/test_tilewick --gtest_filter='TilewickGolden.*'
//
// then review the difference with git diff before committing it.
#include "tests/games/tilewick/program_fixture.h"
#include "tests/support/golden.h"

namespace tilewick::testing {
namespace {

using TilewickGolden = TilewickRun;

// The two kinds of RIPscrip terminal. A picture that a terminal without
// RIP_COPY_REGION gets differently has a file of its own
// ("tilewick_compat_..."); the others must match the full terminal's file.
struct Kind {
  bool compat;
  void Check(const std::string& name, const std::string& bytes, bool differs) const {
    kr::testing::CheckGolden(compat && differs ? "tilewick_compat_" + name : "tilewick_" + name, bytes);
  }
};
constexpr Kind kKinds[] = {{false}, {true}};

TEST_F(TilewickGolden, SizeMenuEachBoardAndTheMixupQuery) {
  for (const Kind& kind : kKinds) {
    for (const char* size : {"4", "5", "6"}) {
      ReactiveCaller& c = Caller(true, kind.compat);
      c.On(kEndScene, size)                     // 0: the size menu is drawn
          .On(kEndScene, "")                    // 1: the board, solved
          .On(MixupAsked(kind.compat), "\x1b")  // 2
          .On(kPutItBack, "\x1b")               // 3
          .On("Abort this Puzzle?", "Y")        // 4
          .On("Level  Turns", "\x1b", 1000);    // 5
      ASSERT_EQ(Run(kCallerArgs), 0);
      ASSERT_EQ(c.stepsFired(), 6u) << size;
      if (*size == '4') {
        kind.Check("size_menu.rip", c.Between(-1, 0), true);
        kind.Check("mixup_query.rip", c.Between(1, 2), true);
      }
      kind.Check(std::string("board_") + size + ".rip", c.Between(0, 1), true);
    }
  }
}

TEST_F(TilewickGolden, ALineMoveAndTheTurnsBox) {
  for (const Kind& kind : kKinds) {
    ReactiveCaller& c = Caller(true, kind.compat);
    c.On(MixupAsked(kind.compat), "0")
        .On(kPutItBack, "")          // 1: after the jumble
        .On(kPutItBack, ClickOn(4))  // 2: the board drawn again: click D's position
        .On(kEndScene, "")           // 3: L
        .On(kEndScene, "")           // 4: H
        .On(kEndScene, "\x14")       // 5: D; Ctrl-T
        .On("<>Ok<>^M", "O")         // 6: the turns box
        .On("$RMF$", "\x1b")         // 7: closed, the mouse fields back
        .On("Abort this Puzzle?", "Y")
        .On("Level  Turns", "\x1b", 1000);
    ASSERT_EQ(RunFrom(kCallerArgs, 4, [](Puzzle& pz) { SetBoard(pz, "BACDEFGHIJKLMNO."); }), 0);
    ASSERT_EQ(c.stepsFired(), 10u);
    kind.Check("line_move.rip", c.Between(2, 5), false);
    kind.Check("turns_box.rip", c.Between(5, 7), false);
  }
}

TEST_F(TilewickGolden, HighScoreTableAfterAWin) {
  for (const Kind& kind : kKinds) {
    std::filesystem::remove(dir_ + "/DOORS/TWICK.HSC");
    ReactiveCaller& c = Caller(true, kind.compat);
    c.On(MixupAsked(kind.compat), "0")
        .On(kPutItBack, "")
        .On(kPutItBack, "O")            // 2: the last move
        .On("<>You took 25 turns", "")  // 3
        .On(kEndScene, "\x1b", 1000)    // 4: the table
        .On("$RMF$", "\x1b")
        .On("Exit the Game?", "Y")
        .On("Level  Turns", "\x1b", 1000);
    ASSERT_EQ(RunFrom(kCallerArgs, 4,
                      [](Puzzle& pz) {
                        SetBoard(pz, "ABCDEFGHIJKLMN.O");
                        pz.level = 7;
                        pz.turns = 24;
                      }),
              0);
    ASSERT_EQ(c.stepsFired(), 8u);
    kind.Check("high_scores.rip", c.Between(3, 4), true);
  }
}

}  // namespace
}  // namespace tilewick::testing

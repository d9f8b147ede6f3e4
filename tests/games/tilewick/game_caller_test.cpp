// Whole tilewick runs for a RIPscrip caller on COM1: the mix-up question,
// the jumble, clicks on the board, the turns box, wins and their ranking.
#include "tests/games/tilewick/program_fixture.h"
#include "tests/support/rip_commands.h"

namespace tilewick::testing {
namespace {

using TilewickCaller = TilewickRun;

constexpr char kMixupAsked[] = "Level _9_))";
constexpr char kScoreHeader[] = "Level  Turns";

TEST_F(TilewickCaller, FactorZeroJumblesTenMovesAndCountsNoTurns) {
  for (const char* answer : {"0", "\x1b"}) {  // ESC at the question jumbles at level 0 too
    ReactiveCaller& c = Caller(true);
    c.On("Select A Puzzle Size:", "4")
        .On(kMixupAsked, answer)            // 1
        .On(kPutItBack, "\x14")             // 2: Ctrl-T
        .On("You have used 0 turns.", "O")  // 3
        .On("$RMF$", "\x1b")                // 4
        .On("Abort this Puzzle?", "Y")      // 5
        .On(kScoreHeader, "\x1b", 1000);    // 6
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

// A: B and A swapped, so that the board stays unsolved while the tiles
// around the blank go back and forth.
constexpr char kSwapped[] = "BACDEFGHIJKLMNO.";

TEST_F(TilewickCaller, ClicksOnTheBlankDoNothingAndDownItsColumnSlideTheLine) {
  ReactiveCaller& c = Caller(true);
  c.On(kMixupAsked, "0")
      .On(kPutItBack, ClickOn(16))        // 1: the blank: nothing
      .Also(ClickOn(1), 100)              // A: off the blank's lines, a beep
      .Also("P0?", 120)                   // no tile's labels: ignored, no beep
      .Also(ClickOn(4), 150)              // D: L, H and D slide down
      .Also("\x14", 1000)                 // Ctrl-T
      .On("You have used 3 turns.", "O")  // 2
      .On("$RMF$", "\x1b")                // 3
      .On("Abort this Puzzle?", "Y")      // 4
      .On(kScoreHeader, "\x1b", 1000);    // 5
  ASSERT_EQ(RunFrom(kCallerArgs, 4, [](Puzzle& pz) { SetBoard(pz, kSwapped); }), 0);
  ASSERT_EQ(c.stepsFired(), 6u);
  EXPECT_EQ(Picture(Game().puzzle), "BAC.EFGDIJKHMNOL");
  EXPECT_EQ(Game().puzzle.turns, 3);
  const std::string moves = c.Between(1, 2);
  EXPECT_EQ(Count(moves, "$BLIP$"), 1);  // the beep of A
  // One scene per tile, the nearest to the blank first.
  EXPECT_EQ(Count(moves, "|#|#|#"), 3 + 1);  // and the turns box
  const size_t l = moves.find("<>L|#"), h = moves.find("<>H|#"), d = moves.find("<>D|#");
  EXPECT_TRUE(l < h && h < d) << moves;
  EXPECT_EQ(BoardFromRip(c.received(), 4), "BAC.EFGDIJKHMNOL");
}

TEST_F(TilewickCaller, TheTurnsBoxNamesTheSizeTheLevelAndTheTurns) {
  ReactiveCaller& c = Caller(true);
  c.On(kMixupAsked, "0")
      .On(kPutItBack, "\x14")
      .On("You have used 12 turns.", "O")
      .On("$RMF$", "\x1b")
      .On("Abort this Puzzle?", "Y")
      .On(kScoreHeader, "\x1b", 1000);
  ASSERT_EQ(RunFrom(kCallerArgs, 5,
                    [](Puzzle& pz) {
                      pz.level = 3;
                      pz.turns = 12;
                    }),
            0);
  ASSERT_EQ(c.stepsFired(), 6u);
  EXPECT_NE(c.Between(1, 2).find("<>5x5 Level 3 Puzzle<>"), std::string::npos);
}

// A win from one move before the solved board, after `turnsBefore` turns at
// `level`.
struct WinCase {
  int16_t level, turnsBefore;
};

TEST_F(TilewickCaller, AWinIsRankedByTheTurnsWeightedByTheLevel) {
  const WinCase wins[] = {{8, 50}, {9, 99}, {5, 56}};
  for (const WinCase& w : wins) {
    ReactiveCaller& c = Caller(true);
    c.On(kMixupAsked, "0")
        .On(kPutItBack, "O")             // 1: the last move
        .On(kScoreHeader, "\x1b", 1000)  // 2: the table after the win
        .On("$RMF$", "L")                // 3: the game is over: no more moves
        .Also("\x1b", 500)
        .On("Exit the Game?", "Y")        // 4
        .On(kScoreHeader, "\x1b", 1000);  // 5
    ASSERT_EQ(RunFrom(kCallerArgs, 4,
                      [&](Puzzle& pz) {
                        SetBoard(pz, "ABCDEFGHIJKLMN.O");
                        pz.level = w.level;
                        pz.turns = w.turnsBefore;
                      }),
              0);
    ASSERT_EQ(c.stepsFired(), 6u) << w.level;
    const std::string took = "<>You took " + std::to_string(w.turnsBefore + 1) + " turns";
    const size_t winner = c.Find("<>We have a winner!!!", 1);
    ASSERT_NE(winner, std::string::npos);
    EXPECT_EQ(Count(c.Between(1, 2), "$MUSIC$"), 3);
    EXPECT_GT(c.Find(took, 1), winner);
    EXPECT_TRUE(Game().puzzle.gameOver);
    EXPECT_EQ(Game().puzzle.turns, w.turnsBefore + 1);
    EXPECT_EQ(Picture(Game().puzzle), "ABCDEFGHIJKLMNO.");
    EXPECT_NE(c.Find("<>Exiting program.", 4), std::string::npos);
  }
  // 100 turns at level 9 (100) before 51 at level 8 (102) before 57 at
  // level 5 (912).
  const Place first = HiScorePlace(1, 1), second = HiScorePlace(1, 2), third = HiScorePlace(1, 3);
  EXPECT_EQ(first.status, 0);
  EXPECT_EQ(std::make_pair(first.level, first.turns), std::make_pair(int16_t(9), int16_t(100)));
  EXPECT_EQ(std::make_pair(second.level, second.turns), std::make_pair(int16_t(8), int16_t(51)));
  EXPECT_EQ(std::make_pair(third.level, third.turns), std::make_pair(int16_t(5), int16_t(57)));
  EXPECT_EQ(HiScorePlace(1, 4).status, 0xFF);
  EXPECT_EQ(HiScorePlace(2, 1).status, 0xFF);  // the 5 x 5 table is untouched
}

TEST_F(TilewickCaller, WhenTheTimeRunsOutThePuzzleEndsWithoutAQuestionOrTheTable) {
  ReactiveCaller& c = Caller(true);
  c.On("Select A Puzzle Size:", "6").On(kMixupAsked, "0");  // then nothing
  vm_.At(pc::sim::Seconds(15 * 60), [] { pc::rt::Halt(99); });
  ASSERT_EQ(Run({"-c1", "-s38400", "-t1", "Test", "Caller"}), 0);
  EXPECT_LT(vm_.clock().Now(), pc::sim::Seconds(2 * 60));
  EXPECT_NE(c.Find("<>Puzzle aborted.", 1), std::string::npos);
  EXPECT_EQ(c.Find("Abort this Puzzle?"), std::string::npos);
  EXPECT_EQ(c.Find(kScoreHeader), std::string::npos);
}

TEST_F(TilewickCaller, ACompatTerminalGetsOnlyWhatItDraws) {
  // Every screen: the size menu, the board, the jumble, the about box with
  // its animation, the high scores, a redraw, the turns box, a new puzzle
  // of another size, a move and the questions before the end. A full
  // terminal gets copies, region text and pick lists on the same tour.
  for (bool compat : {true, false}) {
    ReactiveCaller& c = Caller(true, compat);
    c.On("Select A Puzzle Size:", "4")
        .On(MixupAsked(compat), "0")
        .On(kPutItBack, "\x01")    // about
        .On("<>Ok<>^M", "@", 200)  // the about box is up
        .On("KR_MAIN.ICN", "1")    // the terminal has the icon: the animation
        .On("<>Ok<>^M", "x", 200)  // after it
        .On(kPutItBack, "\x1a")    // the screen rebuilt; high scores
        .On("Level  Turns", "\x1b", 1000)
        .On("$RMF$", "\x17")     // redraw
        .On(kPutItBack, "\x14")  // turns
        .On("You have used 0 turns.", "O")
        .On("$RMF$", "\x0e")  // new puzzle
        .On("Select A Puzzle Size:", "5")
        .On(MixupAsked(compat), "1")
        .On(kPutItBack, ClickOn(1))  // a line move, or a beep
        .Also("\x1b", 1000)
        .On("Abort this Puzzle?", "Y")
        .On("Level  Turns", "\x1b", 1000);
    ASSERT_EQ(Run(kCallerArgs), 0);
    ASSERT_EQ(c.stepsFired(), 17u) << compat;
    EXPECT_EQ(door::CallInfo().ripTerminal, compat ? door::RipTerminal::kCompat : door::RipTerminal::kFull);
    EXPECT_EQ(Game().puzzle.size, 5);
    EXPECT_EQ(bool(kr::testing::OnlyCompatRip(c.received())), compat);
    EXPECT_EQ(bool(kr::testing::NoRipCopyRegion(c.received())), compat);
    // A compat terminal's border flag goes on, and the BBS's mouse fields
    // are killed, before anything is drawn; its windows are reset only at
    // the exit.
    const std::vector<kr::testing::RipCommand> cmds = kr::testing::RipCommands(c.received());
    ASSERT_GE(cmds.size(), 2u);
    EXPECT_EQ(kr::testing::CountRipCommands(c.received(), "N"), compat ? 1u : 0u);
    if (compat) {
      EXPECT_EQ(cmds[0].code + cmds[0].args, "N01");
      EXPECT_EQ(cmds[1].code, "1K");
    }
  }
}

// A caller's terminal as SyncTERM (vendor 10): the mix-up question as
// buttons, typed; then a click on a tile next to the blank, made from the
// tile's mouse field as the terminal sends it, slides it.
TEST_F(TilewickCaller, ASyncTermClickSlidesTheTile) {
  ReactiveCaller& c = Caller(true, true);
  const auto [x, y] = TileMiddle4(15);
  std::string click;
  c.On(MixupAsked(true), "0")
      .On(kPutItBack, "")
      .OnMade(kPutItBack, [&, x, y](const std::string& got) { return click = kr::testing::SyncTermClick(got, x, y); })
      .On(kEndScene, "\x1b")
      .On("Abort this Puzzle?", "Y")
      .On(kScoreHeader, "\x1b", 1000);
  ASSERT_EQ(RunFrom(kCallerArgs, 4,
                    [](Puzzle& pz) {
                      SetBoard(pz, "ABCDEFGHIJKLMNO.");
                      pz.turns = 1;
                    }),
            0);
  ASSERT_EQ(c.stepsFired(), 6u);
  EXPECT_EQ(click, ClickOn(15));
  EXPECT_EQ(Picture(Game().puzzle), "ABCDEFGHIJKLMN.O");
  EXPECT_EQ(Game().puzzle.turns, 2);
  EXPECT_TRUE(kr::testing::OnlyCompatRip(c.received()));
}

// A window over the board keeps the board's mouse fields off: a click on
// a tile while the mix-up question is up does not pick a level (position
// 6 would report "5"), and a click on the high-score table over a tile
// neither closes the table nor slides the tile. Clicks as the terminal
// makes them from the fields it holds at that moment.
TEST_F(TilewickCaller, ClicksThroughAWindowDoNothingToTheBoard) {
  for (bool compat : {false, true}) {
    ReactiveCaller& c = Caller(true, compat);
    const auto [qx, qy] = TileMiddle4(6);
    const auto [tx, ty] = TileMiddle4(15);
    std::string onQuestion = "?", onTable = "?";
    c.OnMade(MixupAsked(compat),
             [&, qx, qy](const std::string& got) { return onQuestion = kr::testing::SyncTermClick(got, qx, qy); })
        .Also("2", 500)
        .On(kPutItBack, "")
        .On(kPutItBack, "\x1a")  // the board as set; Ctrl-Z
        .OnMade(
            kEndScene,
            [&, tx, ty](const std::string& got) { return onTable = kr::testing::SyncTermClick(got, tx, ty); }, 200)
        .Also("\x1b", 1000)  // closes the table
        .On("$RMF$", "\x1b")
        .On("Abort this Puzzle?", "Y")
        .On(kScoreHeader, "\x1b", 1000);
    ASSERT_EQ(RunFrom(kCallerArgs, 4, [](Puzzle& pz) { SetBoard(pz, "ABCDEFGHIJKLMN.O"); }), 0) << compat;
    ASSERT_EQ(c.stepsFired(), 7u) << compat;
    EXPECT_EQ(onQuestion, "") << compat;
    EXPECT_EQ(onTable, "") << compat;
    EXPECT_EQ(Game().puzzle.level, 2) << compat;
    EXPECT_EQ(Picture(Game().puzzle), "ABCDEFGHIJKLMN.O") << compat;
    EXPECT_EQ(Game().puzzle.turns, 0) << compat;
    // Once the table is gone, the tiles' fields are back.
    EXPECT_EQ(kr::testing::SyncTermClick(c.received().substr(0, c.firedAt()[4]), tx, ty), ClickOn(15)) << compat;
  }
}

}  // namespace
}  // namespace tilewick::testing

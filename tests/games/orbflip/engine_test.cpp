/*
 * Checks the board rules, position scoring, move search and final count against hand-worked
 * positions and small reference calculations. Squares are (x, y) from 1 to 8, x being the column
 * and y the row of the drawn boards, where W is the caller and B the computer. The weight variant
 * is shared state that Evaluate and the search read and NewBoard replaces, so a test that depends
 * on weights selects a variant first. Random choices are made repeatable by setting the runtime's
 * seed just before the call under test.
 */
#include "games/orbflip/engine.h"

#include <gtest/gtest.h>

#include <set>
#include <utility>
#include <vector>

#include "pc/runtime/random.h"
#include "pc/sim/virtual_machine.h"
#include "tests/games/orbflip/reference_engine.h"
#include "tests/games/orbflip/test_board.h"

namespace orbflip {
namespace {

using testing::FromRows;
using testing::Opening;
using testing::ToRows;

// Turns the engine's move map into a list, with x as the outer loop, so moves come sorted by x and
// then y. Tests that compare whole lists depend on that order.
std::vector<Move> LegalMoves(const Board& b, Side side) {
  MoveMap map{};
  LegalMoveMap(b, map, side);
  std::vector<Move> moves;
  for (int x = 1; x <= 8; ++x)
    for (int y = 1; y <= 8; ++y)
      if (map[SquareIndex(x, y)]) moves.push_back({x, y});
  return moves;
}

TEST(OrbflipWeights, VariantsAreTheTablesAndNewBoardDrawsOne) {
  for (int variant : {1, 2}) {
    SetWeightVariant(variant);
    EXPECT_EQ(Weights(), reference::WeightGrid(variant)) << "variant " << variant;
    EXPECT_EQ(WeightVariantInUse(), variant);
  }
  pc::sim::VirtualMachine vm;
  std::set<int> drawn;
  for (uint32_t seed = 1; seed <= 16; ++seed) {
    // Draws the expected variant first, then sets the same seed again so that NewBoard meets the
    // same random number. A 0 from Random(2) means variant 1 and a 1 means variant 2. If NewBoard
    // drew anything else beforehand, the two could disagree.
    pc::rt::SetRandSeed(seed);
    const int expected = pc::rt::Random(2) == 0 ? 1 : 2;
    pc::rt::SetRandSeed(seed);
    Board b;
    b.fill(kComputer);  // NewBoard must clear a used board
    NewBoard(b);
    EXPECT_EQ(b, Opening());
    EXPECT_EQ(WeightVariantInUse(), expected);
    EXPECT_EQ(Weights(), reference::WeightGrid(expected));
    drawn.insert(expected);
  }
  // The set holds the expected variants, so this proves that the sixteen seeds cover both outcomes
  // and the loop did not test one table only.
  EXPECT_EQ(drawn, (std::set<int>{1, 2}));
}

// Only the caller's side maps to the computer. Any other value tested, even an empty square or the
// meaningless 7, gives the caller.
TEST(OrbflipRules, OtherSide) {
  EXPECT_EQ(OtherSide(kCaller), kComputer);
  EXPECT_EQ(OtherSide(kComputer), kCaller);
  EXPECT_EQ(OtherSide(kEmpty), kCaller);
  EXPECT_EQ(OtherSide(7), kCaller);
}

TEST(OrbflipRules, OpeningHasFourMovesForTheCaller) {
  const Board b = Opening();
  // Each move closes a run of one: at (5, 3) the ray down meets black on (5, 4) and then white on
  // (5, 5).
  EXPECT_EQ(LegalMoves(b, kCaller), (std::vector<Move>{{3, 5}, {4, 6}, {5, 3}, {6, 4}}));
  EXPECT_TRUE(HasLegalMove(b, kCaller));
  EXPECT_TRUE(IsLegalMove(b, kCaller, 5, 3));
  EXPECT_FALSE(IsLegalMove(b, kCaller, 3, 3));
  EXPECT_EQ(CountPieces(b, kCaller), 2);
  EXPECT_EQ(CountPieces(b, kComputer), 2);
  EXPECT_EQ(CountPieces(b, kEmpty), 60);
}

TEST(OrbflipRules, RefusedMovesLeaveTheBoardUnchanged) {
  // From (4, 1) three black pieces run left to the edge with no white piece behind them. The edge
  // must not count as a flanking piece.
  const Board edgeRun =
      FromRows({"BBB.....", "W.......", "........", "...WB...", "...BW...", "........", "........", "........"});
  struct Case {
    const char* what;
    Board board;
    Side side;
    int x, y;
  };
  // In the case of (3, 4), the neighbour to the right is white, so that ray has nothing to flip.
  // The ray down and right crosses black on (4, 5) but then finds (5, 6) empty. The coordinates
  // off the board must be refused by both functions.
  const std::vector<Case> cases = {
      {"own piece", Opening(), kCaller, 4, 4},
      {"opponent's piece", Opening(), kCaller, 5, 4},
      {"nothing next to it", Opening(), kCaller, 1, 1},
      {"next to own piece only", Opening(), kCaller, 6, 6},
      {"run ends at an empty square", Opening(), kCaller, 3, 4},
      {"run ends at the board's edge", edgeRun, kCaller, 4, 1},
      {"computer onto an occupied square", Opening(), kComputer, 4, 5},
      {"off the board", Opening(), kCaller, 0, 5},
      {"off the board", Opening(), kCaller, 9, 4},
      {"off the board", Opening(), kCaller, 5, 0},
      {"off the board", Opening(), kCaller, 4, -3},
  };
  for (const Case& c : cases) {
    Board b = c.board;
    EXPECT_FALSE(IsLegalMove(b, c.side, c.x, c.y)) << c.what;
    EXPECT_FALSE(PlayMove(b, c.side, c.x, c.y)) << c.what;
    EXPECT_EQ(b, c.board) << c.what << "\n" << ToRows(b);
  }
}

TEST(OrbflipRules, MoveFlipsEveryFlankedRunAndOnlyThose) {
  // White plays (4,4). Left, down, up-right and up-left flank; down-left ends
  // at an empty square, down-right runs to the board's corner, right meets
  // its own piece at once, up is empty.
  Board b = FromRows({"......W.",  //
                      ".W...B..",  //
                      "..B.B...",  //
                      "WBB.W...",  //
                      "..BBB...",  //
                      ".B.W.B..",  //
                      "......B.",  //
                      ".......B"});
  // Four of the eight rays flank. Together they flip six pieces: two to the left, two up-right,
  // one down and one up-left. Directions outside 0 to 7 and a start off the board give false.
  const bool flanks[8] = {true, false, true, false, false, true, false, true};
  for (int d = 0; d < 8; ++d) EXPECT_EQ(RayFlanks(b, kCaller, 4, 4, d), flanks[d]) << "direction " << d;
  EXPECT_FALSE(RayFlanks(b, kCaller, 4, 4, 8));
  EXPECT_FALSE(RayFlanks(b, kCaller, 4, 4, -1));
  EXPECT_FALSE(RayFlanks(b, kCaller, 0, 4, 4));

  // RayFlanks was asked about all directions before this call because PlayMove changes the board.
  // The comparison covers the whole board, so a piece flipped on one of the four other rays would
  // show up.
  ASSERT_TRUE(PlayMove(b, kCaller, 4, 4));
  EXPECT_EQ(ToRows(b), ToRows(FromRows({"......W.",  //
                                        ".W...W..",  //
                                        "..W.W...",  //
                                        "WWWWW...",  //
                                        "..BWB...",  //
                                        ".B.W.B..",  //
                                        "......B.",  //
                                        ".......B"})));
}

TEST(OrbflipSearch, NoLegalMoveGivesZeroZeroAndDrawsNothing) {
  pc::sim::VirtualMachine vm;
  // Black has no piece that could flank anything; white has moves.
  const Board noMove =
      FromRows({"WWW.....", "W.......", "........", "........", "........", "........", "........", "....W..."});
  // Black's piece touches no white piece.
  const Board walled =
      FromRows({"B.......", "........", "..W.....", "........", "........", "........", "........", ".......W"});
  for (const Board& start : {noMove, walled}) {
    for (int depth : {2, 3, 4}) {
      Board b = start;
      pc::rt::SetRandSeed(99);
      // Squares count from 1, so {0, 0} cannot be a real move and stands for a pass. The unchanged
      // seed matters too: a draw here would alter later random choices in a game run from the same
      // seed.
      EXPECT_EQ(ChooseMove(b, kComputer, depth), (Move{0, 0}));
      EXPECT_EQ(b, start);
      EXPECT_EQ(pc::rt::RandSeed(), 99u) << "no random number is drawn for a pass";
    }
  }
}

// The score is the weight of the given side's pieces minus that of the other side's. Plain
// weights, variant 1: -36 - 15 + 13 - 13 + 1 is -50, and white's centre piece takes off 1 more,
// giving -51.
TEST(OrbflipEvaluate, WeightsAndTheirAdjustments) {
  struct Case {
    const char* what;
    Board board;
    int16_t variant1, variant2;
  };
  // Adjustments depend on squares being occupied, not on who holds them: white on the corner also
  // lifts black's squares beside it. A corner weighs 999, so 15 - 1000 is black's 15 less white's
  // 999 and its centre 1. A bad square held by the opponent adds to the score: in the mixed top
  // edge, variant 1, white's -15 turns into +15, so 15 + 13 + 13 + 1 - 1 = 41.
  const std::vector<Case> cases = {
      // B: X -36, C -15, edge 13, inner -13, centre 1; W: centre 1.
      {"plain weights",
       FromRows({"..B.....", "BBB.....", "........", "...B....", "....W...", "........", "........", "........"}), -51,
       -41},
      // The same with W on the corner: B's C-square weighs as an edge, its X-square 1.
      {"occupied corner",
       FromRows({"W.B.....", "BBB.....", "........", "...B....", "....W...", "........", "........", "........"}),
       15 - 1000, -2 - 1000},
      // (2,1), (3,1), (4,1) occupied, so (3,2) weighs 1.
      {"filled top edge",
       FromRows({".BBB....", "..B.....", "........", "........", "....W...", "........", "........", "........"}), 11,
       13},
      {"filled top edge, mixed sides",
       FromRows({".WBB....", "..B.....", "........", "........", "....W...", "........", "........", "........"}), 41,
       11 - 4},
      // (1,5), (1,6), (1,7) occupied, so (2,6) weighs 1.
      {"filled left edge",
       FromRows({"........", "........", "........", "...W....", "B.......", "BB......", "W.......", "........"}), 41,
       7},
      // (7,8), (8,8) corner and the bottom-right C/X squares.
      {"bottom-right corner",
       FromRows({"........", "........", "........", "...W....", "........", "........", "......BB", "......WB"}),
       999 + 13 + 1 - 13 - 1, 999 + 5 + 1 - 5 - 1},
  };
  for (const Case& c : cases) {
    SetWeightVariant(1);
    EXPECT_EQ(Evaluate(c.board, kComputer), c.variant1) << c.what;
    SetWeightVariant(2);
    EXPECT_EQ(Evaluate(c.board, kComputer), c.variant2) << c.what;
  }
}

TEST(OrbflipEvaluate, FullBoardAndNoPieces) {
  SetWeightVariant(1);
  // On a full board the weights no longer matter and the score is the side's own piece count: five
  // columns of eight make 40, the other three make 24.
  Board full{};
  for (int x = 1; x <= 8; ++x)
    for (int y = 1; y <= 8; ++y) full[SquareIndex(x, y)] = x <= 5 ? kComputer : kCaller;
  EXPECT_EQ(Evaluate(full, kComputer), 40);
  EXPECT_EQ(Evaluate(full, kCaller), 24);
  Board allWhite{};
  allWhite.fill(kCaller);
  EXPECT_EQ(Evaluate(allWhite, kComputer), 0) << "a full board counts, even with no black piece";

  // With no piece of its own on a board that is not full, a side scores a fixed -3996. Three white
  // pieces or 63 give the same value, under both variants. The full-board rule has to come first,
  // since the all-white full board above scores 0.
  Board noBlack = Opening();
  noBlack[SquareIndex(4, 5)] = kCaller;
  noBlack[SquareIndex(5, 4)] = kEmpty;
  for (int variant : {1, 2}) {
    SetWeightVariant(variant);
    EXPECT_EQ(Evaluate(noBlack, kComputer), -3996);
  }
  Board oneEmpty = allWhite;
  oneEmpty[SquareIndex(8, 8)] = kEmpty;
  EXPECT_EQ(Evaluate(oneEmpty, kComputer), -3996);
}

TEST(OrbflipSearch, NoviceChoosesAtRandomAmongTiedMoves) {
  pc::sim::VirtualMachine vm;
  SetWeightVariant(1);
  const Board b = FromRows({"........",  //
                            "........",  //
                            "......B.",  //
                            "...WWWW.",  //
                            "..WWB...",  //
                            "....B...",  //
                            "........",  //
                            "........"});
  // Novice: each black move is worth white's best (lowest) reply.
  std::vector<std::pair<Move, int>> values;
  // Repeats the two-ply search by brute force: the lowest score among white's replies is the worth
  // of a black move, and the highest worth wins. It uses the same weight variant as ChooseMove, so
  // the variant must not change in between.
  int best = -32767;
  for (Move m : LegalMoves(b, kComputer)) {
    Board after = b;
    ASSERT_TRUE(PlayMove(after, kComputer, m.x, m.y));
    int v = 32767;
    for (Move r : LegalMoves(after, kCaller)) {
      Board reply = after;
      ASSERT_TRUE(PlayMove(reply, kCaller, r.x, r.y));
      v = std::min(v, int(Evaluate(reply, kComputer)));
    }
    // An untouched 32767 means white had no reply, so the position right after black's move is
    // scored instead.
    if (v == 32767) v = Evaluate(after, kComputer);
    values.push_back({m, v});
    best = std::max(best, v);
  }
  std::set<std::pair<int, int>> tied;
  for (auto& [m, v] : values)
    if (v == best) tied.insert({m.x, m.y});
  ASSERT_EQ(tied, (std::set<std::pair<int, int>>{{3, 3}, {5, 3}}));
  // At least one legal move must be worse than the tied pair; otherwise a search that picked any
  // legal move would pass.
  ASSERT_GT(values.size(), tied.size());

  std::set<std::pair<int, int>> chosen;
  for (uint32_t seed = 1; seed <= 64; ++seed) {
    pc::rt::SetRandSeed(seed);
    const Move m = ChooseMove(b, kComputer, 2);
    EXPECT_TRUE(tied.count({m.x, m.y})) << "chose (" << m.x << ", " << m.y << ")";
    chosen.insert({m.x, m.y});
  }
  // Over 64 seeds both tied moves must turn up, so always taking the first or the last best move
  // fails.
  EXPECT_EQ(chosen, tied);
}

TEST(OrbflipFinalCount, EmptySquaresAreSharedOut) {
  struct Case {
    int p, c;
    int wantP, wantC;
    bool win;
  };
  // Half the empty squares, rounded down, go to each side: 20 and 41 leave three, so each gets
  // one. A computer without pieces is decided before a caller without pieces, which is why 0 and 0
  // gives the caller all 64 and the win.
  const Case cases[] = {
      {20, 41, 21, 42, false},  // three empty: one each, one to nobody
      {0, 30, 0, 30, false},    // the caller has nothing: no share
      {10, 0, 64, 0, true},     // the computer has nothing: the caller takes the board
      {0, 0, 64, 0, true},     {64, 0, 64, 0, true},   {30, 30, 32, 32, false},  // a tie is not a win
      {31, 30, 32, 31, true},  {33, 31, 33, 31, true},
  };
  for (const Case& c : cases) {
    Board b{};
    // Only the totals matter to the count, so the pieces fill the array from the front, the
    // caller's first. The two numbers of a case may not add up to more than 64.
    for (int i = 0; i < c.p; ++i) b[i] = kCaller;
    for (int i = c.p; i < c.p + c.c; ++i) b[i] = kComputer;
    const FinalScore f = FinalCount(b);
    EXPECT_EQ(f.caller, c.wantP) << c.p << "/" << c.c;
    EXPECT_EQ(f.computer, c.wantC) << c.p << "/" << c.c;
    EXPECT_EQ(f.callerWins, c.win) << c.p << "/" << c.c;
  }
}

}  // namespace
}  // namespace orbflip

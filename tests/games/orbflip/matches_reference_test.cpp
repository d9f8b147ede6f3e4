// The engine computes on bitboards; here it must agree with the plain
// square-by-square transcription in reference_engine.cpp on every rule, every
// evaluation and every search result, over many positions.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "games/orbflip/engine.h"
#include "pc/runtime/random.h"
#include "pc/sim/virtual_machine.h"
#include "tests/games/orbflip/reference_engine.h"
#include "tests/games/orbflip/test_board.h"

namespace orbflip {
namespace {

using testing::ToRows;

// Builds a repeatable set of boards, then runs the engine and the reference side by side on each
// one. Positions supplies a board with a side to move. The first test checks the rules and the
// evaluation for both sides, whatever that side is, while the search tests pass each position to
// ExpectSameSearch. The engine's weight variant is shared state set through SetWeightVariant, so
// it must be set before an evaluation or search, whereas the reference takes its weights as an
// argument.
struct Position {
  Board board;
  Side toMove;
};

// Games played with random legal moves, cut at every ply count, and boards
// filled at random (isolated pieces, full boards, one side missing).
std::vector<Position> Positions(int playouts, int randomBoards, uint32_t seed) {
  // The standard fixes this generator's sequence, so a given seed yields the same positions on
  // every run; a failure can be reproduced.
  std::mt19937 rng(seed);
  std::vector<Position> out;
  for (int g = 0; g < playouts; ++g) {
    Board b = testing::Opening();
    Side mover = kCaller;
    // From 0 to 63 turns; 0 keeps the opening board with kCaller to move.
    const int stop = int(rng() % 64);
    for (int ply = 0; ply < stop; ++ply) {
      std::vector<int> legal;
      // Square i becomes 1-based coordinates: 19 gives 19 / 8 + 1 = 3 and 19 % 8 + 1 = 4.
      for (int i = 0; i < 64; ++i)
        if (reference::IsLegalMove(b, mover, i / 8 + 1, i % 8 + 1)) legal.push_back(i);
      if (legal.empty()) {
        // The game ends only when neither side can move. Otherwise this is a pass: the board
        // stays, the turn changes below, and one ply is used up.
        if (!reference::HasLegalMove(b, OtherSide(mover))) break;
      } else {
        const int sq = legal[rng() % legal.size()];
        reference::PlayMove(b, mover, sq / 8 + 1, sq % 8 + 1);
      }
      mover = OtherSide(mover);
    }
    out.push_back({b, mover});
  }
  const unsigned emptyPercent[] = {0, 3, 10, 30, 60, 90};
  for (int r = 0; r < randomBoards; ++r) {
    const unsigned empty = emptyPercent[r % 6];
    Board b;
    for (Side& s : b) s = rng() % 100 < empty ? kEmpty : Side(1 + rng() % 2);
    out.push_back({b, Side(1 + r % 2)});
  }
  return out;
}

TEST(OrbflipMatchesReference, RulesAndEvaluation) {
  int passes = 0;
  for (const Position& p : Positions(400, 300, 1)) {
    for (Side side : {kCaller, kComputer}) {
      SCOPED_TRACE(ToRows(p.board) + "side " + std::to_string(side));
      ASSERT_EQ(HasLegalMove(p.board, side), reference::HasLegalMove(p.board, side));
      passes += !HasLegalMove(p.board, side) && HasLegalMove(p.board, OtherSide(side));
      // Both start zeroed, so a square that neither function writes compares equal.
      MoveMap map{}, want{};
      LegalMoveMap(p.board, map, side);
      reference::LegalMoveMap(p.board, want, side);
      ASSERT_EQ(map, want);
      ASSERT_EQ(CountPieces(p.board, side), reference::CountPieces(p.board, side));
      for (int variant : {1, 2}) {
        SetWeightVariant(variant);
        ASSERT_EQ(Evaluate(p.board, side), reference::Evaluate(p.board, side, reference::WeightGrid(variant)))
            << "variant " << variant;
      }
      for (int x = 1; x <= 8; ++x) {
        for (int y = 1; y <= 8; ++y) {
          ASSERT_EQ(IsLegalMove(p.board, side, x, y), reference::IsLegalMove(p.board, side, x, y));
          for (int d = 0; d < 8; ++d)
            ASSERT_EQ(RayFlanks(p.board, side, x, y, d),
                      reference::RayFlanks(p.board, side, x, y, kDirections[d].dx, kDirections[d].dy));
          // Occupied squares and illegal moves are played too, so each call gets a fresh copy and
          // must match in both result and board.
          Board got = p.board, ref = p.board;
          ASSERT_EQ(PlayMove(got, side, x, y), reference::PlayMove(ref, side, x, y)) << x << "," << y;
          ASSERT_EQ(got, ref) << x << "," << y;
        }
      }
    }
  }
  EXPECT_GT(passes, 20) << "the positions should include sides that must pass";
}

void ExpectSameSearch(const Position& p, int depth, int variant, uint32_t seed) {
  SCOPED_TRACE(ToRows(p.board) + "side " + std::to_string(p.toMove) + " depth " + std::to_string(depth) + " variant " +
               std::to_string(variant));
  SetWeightVariant(variant);
  const WeightTable weights = reference::WeightGrid(variant);

  pc::rt::SetRandSeed(seed);
  reference::SearchState st;
  const Move want = reference::ChooseMove(p.board, p.toMove, depth, weights, &st);
  // The random state after the reference's choice; the engine, restarted from the same seed, must
  // end in the same state.
  const uint32_t seedAfter = pc::rt::RandSeed();

  const TopMoves top = SearchTopMoves(p.board, p.toMove, depth);
  ASSERT_EQ(top.count, st.count);
  if (st.count > 0) {
    ASSERT_EQ(top.best, st.best);
  }
  // The order of the tied moves must match, not just the set.
  for (int i = 0; i < st.count; ++i) ASSERT_EQ(top.moves[i], st.moves[i]) << "tie " << i;

  pc::rt::SetRandSeed(seed);
  const Board before = p.board;
  ASSERT_EQ(ChooseMove(p.board, p.toMove, depth), want);
  ASSERT_EQ(pc::rt::RandSeed(), seedAfter);
  ASSERT_EQ(p.board, before);
}

TEST(OrbflipMatchesReference, SearchAtEveryDepth) {
  pc::sim::VirtualMachine vm;
  int ties = 0;
  uint32_t seed = 1;
  for (const Position& p : Positions(200, 100, 2)) {
    for (int depth = 1; depth <= 3; ++depth) {
      // Seeds 1, 2, 3 give variants 2, 1, 2 and the next position gets 1, 2, 1, so every depth
      // meets both variants.
      ExpectSameSearch(p, depth, 1 + int(seed % 2), seed);
      // A failed ASSERT leaves only the helper, so the loop has to stop itself.
      if (::testing::Test::HasFatalFailure()) return;
      ++seed;
    }
    // Counted with the variant left set by the depth 3 search.
    ties += SearchTopMoves(p.board, p.toMove, 2).count > 1;
  }
  EXPECT_GT(ties, 10) << "the positions should include tied best moves";
}

TEST(OrbflipMatchesReference, SearchAtExpertDepth) {
  pc::sim::VirtualMachine vm;
  uint32_t seed = 1000;
  for (const Position& p : Positions(30, 18, 3)) {
    for (int variant : {1, 2}) {
      ExpectSameSearch(p, 4, variant, seed++);
      if (::testing::Test::HasFatalFailure()) return;
    }
  }
}

}  // namespace
}  // namespace orbflip

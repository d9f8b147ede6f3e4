#include "games/tilewick/board.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pc/runtime/random.h"

namespace tilewick {
namespace {

// Records what the board asks of the screen.
struct Recorder : TileView {
  std::vector<std::pair<int, bool>> drawn;
  int moves = 0, refusals = 0;
  std::vector<std::string> messages;
  void DrawTile(int tile, bool drawFrames) override { drawn.push_back({tile, drawFrames}); }
  void EndMove() override { ++moves; }
  void Refuse() override { ++refusals; }
  void ShowMessage(bool, std::string_view text) override { messages.emplace_back(text); }
};

class BoardTest : public ::testing::Test {
 protected:
  BoardTest() { Reset(4); }
  void Reset(uint8_t size) {
    ResetPuzzle(pz, size);
    pz.view = &view;
    view = Recorder{};
  }
  // Puts the blank at `p`: the tile there goes to the blank's corner.
  void BlankTo(int p) {
    const int t = TileAt(pz, p);
    std::swap(pz.position[size_t(t)], pz.position[size_t(pz.Blank())]);
  }
  // The board as labels row by row, "." for the blank.
  std::string Picture() const {
    std::string s;
    for (int p = 1; p <= pz.Tiles(); ++p) {
      const char c = TileLabel(TileAt(pz, p), pz.Tiles());
      s.push_back(c ? c : '.');
    }
    return s;
  }

  Puzzle pz;
  Recorder view;
};

TEST_F(BoardTest, LabelsAndKeys) {
  EXPECT_EQ(TileLabel(1, 16), 'A');
  EXPECT_EQ(TileLabel(15, 16), 'O');
  EXPECT_EQ(TileLabel(16, 16), 0);  // the blank has no label
  EXPECT_EQ(TileLabel(26, 36), 'Z');
  EXPECT_EQ(TileLabel(27, 36), '1');
  EXPECT_EQ(TileLabel(35, 36), '9');
  EXPECT_EQ(TileLabel(0, 36), 0);

  struct Case {
    uint8_t key;
    int tiles, tile;
  } cases[] = {
      {'A', 16, 1},  {'O', 16, 15}, {'P', 16, 0}, {'X', 25, 24}, {'Y', 25, 0}, {'Z', 36, 26},
      {'1', 36, 27}, {'9', 36, 35}, {'1', 25, 0}, {'0', 36, 0},  {'a', 16, 0}, {27, 16, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(TileFromKey(c.key, c.tiles), c.tile) << c.key << " of " << c.tiles;
}

TEST_F(BoardTest, TilesNextToTheBlankStopAtTheRowEnds) {
  struct Case {
    uint8_t size;
    int blank;
    std::string next;  // the labels next to the blank, in tile order
  } cases[] = {
      {4, 16, "LO"},    // solved: above it and left of it
      {4, 5, "AFI"},    // start of the second row: D at position 4 is not next to it
      {4, 4, "CH"},     // end of the first row: E at position 5 is not
      {4, 1, "BE"},     // the top-left corner
      {4, 6, "BEGJ"},   // inside: all four sides
      {5, 13, "HLNR"},  // the middle of 5 x 5
      {6, 36, "49"},    // solved 6 x 6: tiles 30 and 35
  };
  for (const Case& c : cases) {
    Reset(c.size);
    BlankTo(c.blank);
    std::string next;
    for (int t = 0; t <= pz.Tiles(); ++t)
      if (IsNextToBlank(pz, t)) next.push_back(TileLabel(t, pz.Tiles()));
    EXPECT_EQ(next, c.next) << "size " << int(c.size) << ", blank at " << c.blank;
  }
}

TEST_F(BoardTest, ALineMoveSlidesFromTheBlankToTheChosenTile) {
  struct Case {
    int blank;
    uint8_t key;
    std::string moves;    // the tiles moved, in order
    std::string picture;  // the board afterwards
  } cases[] = {
      {16, 'D', "LHD", "ABC.EFGDIJKHMNOL"}, {16, 'H', "LH", "ABCDEFG.IJKHMNOL"}, {16, 'L', "L", "ABCDEFGHIJK.MNOL"},
      {16, 'M', "ONM", "ABCDEFGHIJKL.MNO"}, {1, 'D', "BCD", "BCD.EFGHIJKLMNOA"}, {1, 'M', "EIM", "EBCDIFGHMJKL.NOA"},
  };
  for (const Case& c : cases) {
    Reset(4);
    BlankTo(c.blank);
    std::string moved;
    uint8_t key = c.key;
    for (;;) {
      const int from = pz.BlankPosition();
      ASSERT_TRUE(MoveTile(pz, key, true)) << c.key;
      moved.push_back(TileLabel(TileAt(pz, from), pz.Tiles()));
      if (pz.queue.IsEmpty()) break;
      key = pz.queue.Pop();
    }
    EXPECT_EQ(moved, c.moves) << c.key;
    EXPECT_EQ(Picture(), c.picture) << c.key;
    EXPECT_EQ(view.refusals, 0);
    EXPECT_EQ(view.moves, int(c.moves.size()));
  }
}

TEST_F(BoardTest, EachMoveDrawsTheBlankThenTheTile) {
  ASSERT_TRUE(MoveTile(pz, 'O', false));
  EXPECT_EQ(view.drawn, (std::vector<std::pair<int, bool>>{{16, false}, {15, false}}));
  EXPECT_EQ(view.moves, 1);
}

TEST_F(BoardTest, LabelsOffTheBlanksLinesAndNonLabelsAreRefused) {
  for (uint8_t key : {uint8_t('A'), uint8_t('F'), uint8_t('P'), uint8_t('1'), uint8_t(0)}) {
    Reset(4);
    EXPECT_FALSE(MoveTile(pz, key, true)) << key;
    EXPECT_EQ(view.refusals, 1) << key;
    EXPECT_TRUE(view.drawn.empty());
    EXPECT_TRUE(pz.queue.IsEmpty());
    EXPECT_TRUE(IsSolved(pz));
  }
  // Once the game is over nothing moves, silently.
  Reset(4);
  pz.gameOver = true;
  EXPECT_FALSE(MoveTile(pz, 'L', true));
  EXPECT_EQ(view.refusals, 0);
  EXPECT_TRUE(IsSolved(pz));
}

TEST_F(BoardTest, AJumbleIsARandomWalkThatNeverUndoesTheMoveBefore) {
  struct Case {
    uint8_t size;
    int level;
  } cases[] = {{4, 0}, {4, 9}, {5, 3}, {6, 5}};
  for (const Case& c : cases) {
    for (uint32_t seed : {1u, 77u, 123456u}) {
      Reset(c.size);
      pc::rt::SetRandSeed(seed);
      Jumble(pz, c.level);
      const int steps = (c.level + 1) * 10;
      ASSERT_EQ(view.moves, steps);
      ASSERT_EQ(view.drawn.size(), size_t(2 * steps));
      EXPECT_EQ(view.messages, std::vector<std::string>{"Jumbling level " + std::to_string(c.level) + " puzzle."});
      for (int i = 0; i < steps; ++i) {
        EXPECT_EQ(view.drawn[size_t(2 * i)], std::make_pair(pz.Blank(), true));
        if (i > 0) {
          EXPECT_NE(view.drawn[size_t(2 * i + 1)].first, view.drawn[size_t(2 * i - 1)].first) << i;
        }
      }
      EXPECT_TRUE(pz.queue.IsEmpty());
      EXPECT_EQ(pz.turns, 0);
    }
  }
}

TEST_F(BoardTest, ATextCallersJumbleDrawsFramesOnlyAtTheStartAndTheEnd) {
  pz.textCaller = true;
  pc::rt::SetRandSeed(5);
  Jumble(pz, 0);
  ASSERT_EQ(view.drawn.size(), 22u);
  const int first = view.drawn[1].first;
  EXPECT_EQ(view.drawn[2], std::make_pair(first, true));  // the first tile moved, framed
  EXPECT_EQ(view.drawn.back(), std::make_pair(pz.Blank(), true));
  int framed = 0;
  for (const auto& d : view.drawn) framed += d.second;
  EXPECT_EQ(framed, 2);
}

TEST_F(BoardTest, SolvedOnlyWithEveryTileHome) {
  EXPECT_TRUE(IsSolved(pz));
  ASSERT_TRUE(MoveTile(pz, 'O', true));
  EXPECT_FALSE(IsSolved(pz));
  ASSERT_TRUE(MoveTile(pz, 'O', true));
  EXPECT_TRUE(IsSolved(pz));
}

TEST(PuzzleScoreTest, EachLevelHalvesTheWeightOfTheTurns) {
  struct Case {
    int16_t level, turns;
    int32_t score;
  } cases[] = {{3, 100, 6400}, {9, 100, 100}, {8, 51, 102}, {0, 1, 512}, {0, 32767, 32767 * 512}, {12, 7, 7}};
  for (const Case& c : cases) EXPECT_EQ(PuzzleScore(c.level, c.turns), c.score) << c.level << "/" << c.turns;
  EXPECT_LT(PuzzleScore(9, 80), PuzzleScore(8, 41));
}

}  // namespace
}  // namespace tilewick

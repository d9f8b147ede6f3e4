// The rules of gridbane on fields given as text.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "games/gridbane/minefield.h"
#include "pc/runtime/random.h"
#include "tests/games/gridbane/test_field.h"

namespace gridbane::testing {
namespace {

int CountValue(const Minefield& f, uint8_t v) {
  int n = 0;
  for (int c = 0; c < f.columns; ++c)
    for (int r = 0; r < f.rows; ++r) n += f.At(c, r) == v;
  return n;
}

TEST(Minefield, NewBoardsHoldTheirMinesAndNothingElse) {
  struct Case {
    uint8_t level;
    int columns, rows, mines;
  };
  for (const Case& k : {Case{1, 8, 8, 10}, Case{2, 16, 16, 40}, Case{3, 32, 16, 99}}) {
    for (uint32_t seed : {1u, 77u, 123456u}) {
      pc::rt::SetRandSeed(seed);
      Minefield f;
      f.grid.fill(0x11);  // what a previous game left
      PlaceMines(f, k.level);
      EXPECT_EQ(f.columns, k.columns);
      EXPECT_EQ(f.rows, k.rows);
      EXPECT_EQ(CountValue(f, kCoveredMine), k.mines) << int(k.level);
      EXPECT_EQ(CountValue(f, kCovered), k.columns * k.rows - k.mines);
      EXPECT_EQ(f.minesLeft, k.mines);
    }
  }
  // Column by column, 36 bytes a column.
  Minefield f = FieldOf(1, {"........", "...*...."});
  EXPECT_EQ(f.grid[size_t(36 * 3 + 1)], kCoveredMine);
}

TEST(Minefield, CountsClipToTheGrid) {
  const Minefield f = FieldOf(1, {"*F......", "x*......", "........", "........", "........", "........",
                                  "......*.", ".......*"});
  EXPECT_EQ(CountMines(f, 0, 0), 3);  // itself, the mark and the mine below right; a wrong mark is no mine
  EXPECT_EQ(CountMines(f, 7, 7), 2);
  EXPECT_EQ(CountMines(f, 3, 3), 0);
  EXPECT_EQ(CountMarks(f, 0, 0), 2);  // the marked mine and the wrong mark
  EXPECT_EQ(CountMarks(f, 1, 1), 2);
  EXPECT_EQ(CountMarks(f, 7, 7), 0);
}

TEST(Minefield, AnEmptyCellClearsItsRegionAndItsNumberedBorderOnly) {
  Minefield f = FieldOf(1, {"...*....", "........", "****.x..", "........", "........", "........",
                            "........", "......**"});
  RecordingView v;
  PlayCell(f, v, 7, 4, true);
  // The empty cells in the top-left corner lie beyond the border.
  EXPECT_EQ(RowsOf(f), (std::vector<std::string>{"...*1000", "....2000", "****1x00", "23321000", "00000000",
                                                  "00000000", "00000122", "000001**"}));
  // Each cell drawn once as it changed, with mode 1; the wrong mark untouched.
  EXPECT_EQ(v.drawn.size(), 49u);
  for (const auto& d : v.drawn) EXPECT_EQ(d.mode, 1);
  EXPECT_EQ(f.minesLeft, 6);
  EXPECT_FALSE(f.gameOver);
}

// The clearing as the rules state it, recursively: for the order check.
void ReferenceClear(Minefield& f, std::vector<RecordingView::Drawn>& order, int c, int r) {
  for (int nr = r - 1; nr <= r + 1; ++nr)
    for (int nc = c - 1; nc <= c + 1; ++nc) {
      if ((nc == c && nr == r) || !f.Inside(nc, nr) || f.At(nc, nr) != kCovered) continue;
      f.At(nc, nr) = uint8_t(CountMines(f, nc, nr));
      order.push_back({nc, nr, 1});
      if (f.At(nc, nr) == 0) ReferenceClear(f, order, nc, nr);
    }
}

TEST(Minefield, ClearingDrawsInTheOrderOfTheRecursion) {
  for (uint32_t seed : {3u, 9u, 2024u}) {
    pc::rt::SetRandSeed(seed);
    Minefield f;
    PlaceMines(f, 3);
    // An empty cell to start from.
    int sc = -1, sr = -1;
    for (int c = 0; c < f.columns && sc < 0; ++c)
      for (int r = 0; r < f.rows && sc < 0; ++r)
        if (f.At(c, r) == kCovered && CountMines(f, c, r) == 0) sc = c, sr = r;
    ASSERT_GE(sc, 0);
    Minefield ref = f;
    std::vector<RecordingView::Drawn> want{{sc, sr, 1}};
    ref.At(sc, sr) = 0;
    ReferenceClear(ref, want, sc, sr);
    RecordingView v;
    PlayCell(f, v, sc, sr, true);
    EXPECT_EQ(v.drawn, want) << seed;
    EXPECT_EQ(f.grid, ref.grid);
    // Every action ends with a flush: never two draws without one between,
    // unless the first uncovered a 0 (its neighbours follow at once).
    EXPECT_EQ(v.events.back(), 'f');
  }
}

TEST(Minefield, MarksToggleAndNoClearingTouchesThem) {
  Minefield f = FieldOf(1, {"*......."});
  RecordingView v;
  struct Step {
    int c, r;
    bool mark;
    uint8_t value;
    int16_t left;
  };
  const Step steps[] = {
      {5, 5, true, kWrongMark, 0},   // a safe cell marked
      {5, 5, true, kCovered, 1},     // marked again: the mark goes
      {5, 5, true, kWrongMark, 0},
      {5, 5, false, kCovered, 1},    // uncovering a mark only removes it
      {0, 0, true, kMarkedMine, 0},  // the mine marked
      {0, 0, false, kCoveredMine, 1},
  };
  for (const Step& s : steps) {
    f.markMode = s.mark;
    PlayCell(f, v, s.c, s.r, true);
    EXPECT_EQ(f.At(s.c, s.r), s.value);
    EXPECT_EQ(f.minesLeft, s.left);
    EXPECT_FALSE(f.markMode) << "mark mode lasts one action";
    EXPECT_FALSE(f.gameOver);
  }
  // A clearing passes the marks by.
  f.markMode = true;
  PlayCell(f, v, 5, 5, true);
  PlayCell(f, v, 7, 7, true);
  EXPECT_EQ(f.At(7, 7), 0);
  EXPECT_EQ(f.At(4, 4), 0);
  EXPECT_EQ(f.At(1, 1), 1);
  EXPECT_EQ(f.At(5, 5), kWrongMark);
  EXPECT_EQ(f.minesLeft, 0);
  // And a marking action on an uncovered cell only beeps.
  v.events.clear();
  f.markMode = true;
  PlayCell(f, v, 7, 7, true);
  EXPECT_EQ(v.events, "bf");
  EXPECT_EQ(f.At(7, 7), 0);
}

TEST(Minefield, ElevenMarksLeaveMinusOne) {
  Minefield f = FieldOf(1, {"********", "**......"});
  ASSERT_EQ(f.minesLeft, 10);
  RecordingView v;
  for (int i = 0; i < 11; ++i) {
    f.markMode = true;
    PlayCell(f, v, i % 8, i / 8 + 2, true);
  }
  EXPECT_EQ(f.minesLeft, -1);
}

TEST(Minefield, ClearAroundANumber) {
  // The 2 at (1, 1) touches the mines at (0, 0) and (2, 0).
  struct Case {
    const char* name;
    std::vector<std::string> before;
    std::string events;  // what the action on the 2 did (repeated flushes as one)
    std::vector<std::string> after;
  };
  const Case cases[] = {
      {"two marks",
       {"F.F*....", ".2.*....", "...*....", "****...."},
       "f" "df" "df" "df" "df" "df" "df",
       {"F2F*....", "124*....", "235*....", "****...."}},
      {"one mark", {"F.**....", ".2......"}, "bf", {"F.**....", ".2......"}},
      // The wrong mark on (1, 0) makes up the count; the mine at (2, 0) goes off.
      {"a wrong mark", {"Fx*.....", ".2......"}, "f" "dmp" "bd" "af", {"FXE.....", ".2......"}},
  };
  for (const Case& k : cases) {
    Minefield f = FieldOf(1, k.before);
    RecordingView v;
    PlayCell(f, v, 1, 1, true);
    std::vector<std::string> rows = RowsOf(f);
    rows.resize(k.after.size());
    EXPECT_EQ(rows, k.after) << k.name;
    std::string events = v.events;
    events.erase(std::unique(events.begin(), events.end(), [](char a, char b) { return a == 'f' && b == 'f'; }),
                 events.end());
    EXPECT_EQ(events, k.events) << k.name;
  }
}

TEST(Minefield, ExplosionShowsEveryMineAndWrongMark) {
  Minefield f = FieldOf(1, {"*x*F....", "..*.....", ".....x..", "*......*", "........", "........",
                            "........", "*......."});
  RecordingView v;
  PlayCell(f, v, 0, 0, true);
  EXPECT_TRUE(f.gameOver);
  EXPECT_EQ(RowsOf(f), (std::vector<std::string>{"EXMF....", "..M.....", ".....X..", "M......M", "........",
                                                  "........", "........", "M......."}));
  // The mine, the message, the sound; then row by row with a beep before
  // the 1st, 5th, ... cell; the closing sound; a flush.
  EXPECT_EQ(v.events, "dmp" "bdddd" "bddd" "af" "f");
  EXPECT_EQ(v.messages, (std::vector<std::string>{"Blammo!"}));
  const std::vector<RecordingView::Drawn> want{{0, 0, 1}, {1, 0, 1}, {2, 0, 2}, {2, 1, 2}, {5, 2, 1},
                                                {0, 3, 2}, {7, 3, 2}, {0, 7, 2}};
  EXPECT_EQ(v.drawn, want);
  // Game over: no action does anything.
  v.events.clear();
  PlayCell(f, v, 5, 5, true);
  EXPECT_EQ(f.At(5, 5), kCovered);
  EXPECT_EQ(v.events.find('d'), std::string::npos);
}

TEST(Minefield, WonOnlyWithEveryMineMarkedAndEverySafeCellUncovered) {
  const std::string safe(8, '0');
  struct Case {
    const char* name;
    std::vector<std::string> rows;
    bool won;
  };
  const Case cases[] = {
      {"all marked", {"FFFFFFFF", "FF000000"}, true},
      {"nine marked", {"FFFFFFFF", "F*000000"}, false},
      {"a wrong mark", {"FFFFFFFF", "FF00000x"}, false},
      {"a covered safe cell", {"FFFFFFFF", "FF00000."}, false},
      {"a wrong mark makes up the count", {"FFFFFFFF", "F*x00000"}, false},
  };
  for (const Case& k : cases) {
    std::vector<std::string> rows = k.rows;
    while (rows.size() < 8) rows.push_back(safe);
    const Minefield f = FieldOf(1, rows);
    EXPECT_EQ(IsWon(f), k.won) << k.name;
  }
}

}  // namespace
}  // namespace gridbane::testing

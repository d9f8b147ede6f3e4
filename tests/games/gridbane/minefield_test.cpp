// The rules of gridbane on fields given as text.
#include "games/gridbane/minefield.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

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
  const Minefield f =
      FieldOf(1, {"*F......", "x*......", "........", "........", "........", "........", "......*.", ".......*"});
  EXPECT_EQ(CountMines(f, 0, 0), 3);  // itself, the mark and the mine below right; a wrong mark is no mine
  EXPECT_EQ(CountMines(f, 7, 7), 2);
  EXPECT_EQ(CountMines(f, 3, 3), 0);
  EXPECT_EQ(CountMarks(f, 0, 0), 2);  // the marked mine and the wrong mark
  EXPECT_EQ(CountMarks(f, 1, 1), 2);
  EXPECT_EQ(CountMarks(f, 7, 7), 0);
}

TEST(Minefield, AnEmptyCellClearsItsRegionAndItsNumberedBorderOnly) {
  Minefield f =
      FieldOf(1, {"...*....", "........", "****.x..", "........", "........", "........", "........", "......**"});
  RecordingView v;
  PlayCell(f, v, 7, 4, true);
  // The empty cells in the top-left corner lie beyond the border.
  EXPECT_EQ(RowsOf(f), (std::vector<std::string>{"...*1000", "....2000", "****1x00", "23321000", "00000000", "00000000",
                                                 "00000122", "000001**"}));
  // Each cell drawn once as it changed, with mode 1; the wrong mark untouched.
  EXPECT_EQ(v.drawn.size(), 49u);
  for (const auto& d : v.drawn) EXPECT_EQ(d.mode, 1);
  EXPECT_EQ(f.minesLeft, 6);
  EXPECT_FALSE(f.gameOver);
}

// An action as the rules state it, recursively, with its flush at the end
// of every action (nested ones included): for the order check.
void ReferencePlay(Minefield& f, MinefieldView& v, int c, int r, bool explicitAction);
void ReferenceClearAround(Minefield& f, MinefieldView& v, int c, int r) {
  for (int nr = r - 1; nr <= r + 1; ++nr)
    for (int nc = c - 1; nc <= c + 1; ++nc)
      if ((nc != c || nr != r) && f.Inside(nc, nr)) ReferencePlay(f, v, nc, nr, false);
}
void ReferencePlay(Minefield& f, MinefieldView& v, int c, int r, bool explicitAction) {
  const bool marking = f.markMode;
  uint8_t& cell = f.At(c, r);
  if (f.gameOver) {
  } else if (cell == kCovered && !marking) {
    cell = uint8_t(CountMines(f, c, r));
    v.DrawCell(c, r, 1);
    if (cell == 0) ReferenceClearAround(f, v, c, r);
  } else if (cell == kCoveredMine && !marking) {
    Explode(f, v, c, r);
  } else if (cell == kCovered || cell == kCoveredMine) {
    cell = cell == kCovered ? kWrongMark : kMarkedMine;
    --f.minesLeft;
    v.DrawCell(c, r, 1);
  } else if ((cell == kMarkedMine || cell == kWrongMark) && explicitAction) {
    cell = cell == kMarkedMine ? kCoveredMine : kCovered;
    ++f.minesLeft;
    v.DrawCell(c, r, 1);
  } else if (cell <= 8 && explicitAction) {
    if (!marking && CountMarks(f, c, r) == cell) {
      ReferenceClearAround(f, v, c, r);
    } else {
      v.Beep();
    }
  }
  v.Flush();
  if (marking) f.markMode = false;
}

TEST(Minefield, ClearingDrawsAndFlushesInTheOrderOfTheRecursion) {
  struct Case {
    uint8_t level;
    uint32_t seed;
    bool marksFirst;  // a clear around a number: its mines marked, one wrong
  };
  for (const Case& k :
       {Case{3, 3, false}, Case{3, 9, false}, Case{3, 2024, false}, Case{2, 5, true}, Case{3, 11, true}}) {
    pc::rt::SetRandSeed(k.seed);
    Minefield f;
    PlaceMines(f, k.level);
    // Where to act: an empty cell, or a number whose mines get marked.
    int sc = -1, sr = -1;
    for (int c = 0; c < f.columns && sc < 0; ++c)
      for (int r = 0; r < f.rows && sc < 0; ++r) {
        const int n = CountMines(f, c, r);
        if (f.At(c, r) == kCovered && (k.marksFirst ? n >= 2 : n == 0)) sc = c, sr = r;
      }
    ASSERT_GE(sc, 0);
    f.At(sc, sr) = uint8_t(CountMines(f, sc, sr));
    if (k.marksFirst) {
      // Every mine around marked but the last, whose mark goes on a safe
      // neighbour instead: the clear explodes part-way.
      bool wrongPlaced = false;
      for (int r = sr + 1; r >= sr - 1; --r)
        for (int c = sc + 1; c >= sc - 1; --c) {
          if (!f.Inside(c, r) || (c == sc && r == sr)) continue;
          if (f.At(c, r) == kCoveredMine && wrongPlaced) f.At(c, r) = kMarkedMine;
          if (f.At(c, r) == kCoveredMine && !wrongPlaced) wrongPlaced = true;
        }
      for (int r = sr - 1; r <= sr + 1 && wrongPlaced; ++r)
        for (int c = sc - 1; c <= sc + 1 && wrongPlaced; ++c)
          if (f.Inside(c, r) && f.At(c, r) == kCovered) f.At(c, r) = kWrongMark, wrongPlaced = false;
    }
    Minefield ref = f;
    RecordingView want, got;
    ReferencePlay(ref, want, sc, sr, true);
    PlayCell(f, got, sc, sr, true);
    EXPECT_EQ(got.drawn, want.drawn) << k.seed;
    EXPECT_EQ(got.events, want.events) << k.seed;
    EXPECT_EQ(f.grid, ref.grid);
    EXPECT_GT(got.drawn.size(), 1u);
    EXPECT_EQ(f.gameOver, k.marksFirst) << "the unmarked mine goes off";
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
      {5, 5, true, kWrongMark, 0},                                 // a safe cell marked
      {5, 5, true, kCovered, 1},                                   // marked again: the mark goes
      {5, 5, true, kWrongMark, 0},    {5, 5, false, kCovered, 1},  // uncovering a mark only removes it
      {0, 0, true, kMarkedMine, 0},                                // the mine marked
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
       "f"
       "df"
       "df"
       "df"
       "df"
       "df"
       "df",
       {"F2F*....", "124*....", "235*....", "****...."}},
      {"one mark", {"F.**....", ".2......"}, "bf", {"F.**....", ".2......"}},
      // The wrong mark on (1, 0) makes up the count; the mine at (2, 0) goes off.
      {"a wrong mark",
       {"Fx*.....", ".2......"},
       "f"
       "dmp"
       "bd"
       "af",
       {"FXE.....", ".2......"}},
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
  Minefield f =
      FieldOf(1, {"*x*F....", "..*.....", ".....x..", "*......*", "........", "........", "........", "*......."});
  RecordingView v;
  PlayCell(f, v, 0, 0, true);
  EXPECT_TRUE(f.gameOver);
  EXPECT_EQ(RowsOf(f), (std::vector<std::string>{"EXMF....", "..M.....", ".....X..", "M......M", "........", "........",
                                                 "........", "M......."}));
  // The mine, the message, the sound; then row by row with a beep before
  // the 1st, 5th, ... cell; the closing sound; a flush.
  EXPECT_EQ(v.events,
            "dmp"
            "bdddd"
            "bddd"
            "af"
            "f");
  EXPECT_EQ(v.messages, (std::vector<std::string>{"Blammo!"}));
  const std::vector<RecordingView::Drawn> want{{0, 0, 1}, {1, 0, 1}, {2, 0, 2}, {2, 1, 2},
                                               {5, 2, 1}, {0, 3, 2}, {7, 3, 2}, {0, 7, 2}};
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

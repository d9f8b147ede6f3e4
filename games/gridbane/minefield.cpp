#include "games/gridbane/minefield.h"

#include <vector>

#include "pc/runtime/random.h"

namespace gridbane {

namespace {

bool Covered(uint8_t v) { return v == kCovered || v == kCoveredMine; }
bool Marked(uint8_t v) { return v == kMarkedMine || v == kWrongMark; }
bool Uncovered(uint8_t v) { return v <= 8; }

// The eight neighbours in the order of a clearing: rows r - 1 .. r + 1,
// columns c - 1 .. c + 1 within each, (c, r) itself left out.
constexpr std::array<std::array<int, 2>, 8> kNeighbours{{
    {-1, -1},
    {0, -1},
    {1, -1},
    {-1, 0},
    {1, 0},
    {-1, 1},
    {0, 1},
    {1, 1},
}};

// What an action leaves to do: nothing, or a clearing of the neighbours
// (a 0 uncovered, or a number whose marks match).
enum class Outcome { kDone, kClearAround };

// One action on a cell without the clearing that may follow it and without
// the end of the action (flush, mark mode).
Outcome Act(Minefield& f, MinefieldView& v, int c, int r, bool explicitAction) {
  if (f.gameOver) return Outcome::kDone;
  uint8_t& cell = f.At(c, r);
  auto change = [&](uint8_t value, int markDelta) {
    cell = value;
    f.minesLeft = int16_t(f.minesLeft + markDelta);
    v.DrawCell(c, r, 1);
  };
  switch (cell) {
    case kCovered:
      if (f.markMode) {
        change(kWrongMark, -1);
      } else {
        change(uint8_t(CountMines(f, c, r)), 0);
        if (cell == 0) return Outcome::kClearAround;
      }
      break;
    case kCoveredMine:
      if (f.markMode) {
        change(kMarkedMine, -1);
      } else {
        Explode(f, v, c, r);
      }
      break;
    case kMarkedMine:
      if (explicitAction) change(kCoveredMine, +1);
      break;
    case kWrongMark:
      if (explicitAction) change(kCovered, +1);
      break;
    default:
      if (Uncovered(cell) && explicitAction) {
        if (!f.markMode && CountMarks(f, c, r) == cell) return Outcome::kClearAround;  // clear around
        v.Beep();
      }
      break;
  }
  return Outcome::kDone;
}

// The clearing as the recursion PlayCell -> ClearAround -> PlayCell would
// run it, with a work list instead of the call stack: each entry is a cell
// whose neighbours are being played and the next neighbour to play. A cell
// ends its action (the flush) when its last neighbour is done, exactly
// where the recursive call would return.
void Clear(Minefield& f, MinefieldView& v, int c, int r) {
  struct Frame {
    int c, r;
    size_t next;
  };
  std::vector<Frame> work{{c, r, 0}};
  while (!work.empty()) {
    Frame& top = work.back();
    if (top.next == kNeighbours.size()) {
      work.pop_back();
      if (!work.empty()) v.Flush();  // the end of that cell's PlayCell; the outermost is the caller's
      continue;
    }
    const int nc = top.c + kNeighbours[top.next][0];
    const int nr = top.r + kNeighbours[top.next][1];
    ++top.next;
    if (!f.Inside(nc, nr)) continue;
    if (Act(f, v, nc, nr, false) == Outcome::kClearAround) {
      work.push_back({nc, nr, 0});
    } else {
      v.Flush();
    }
  }
}

}  // namespace

uint8_t CellClass(uint8_t value) {
  if (Covered(value)) return kClassCovered;
  if (Marked(value)) return kClassMarked;
  return value;
}

void PlaceMines(Minefield& f, uint8_t level) {
  f.level = level;
  const Level& l = f.Info();
  f.columns = l.columns;
  f.rows = l.rows;
  for (int c = 0; c < f.columns; ++c)
    for (int r = 0; r < f.rows; ++r) f.At(c, r) = kCovered;
  for (int i = 0; i < l.mines; ++i) {
    int c = 0, r = 0;
    do {
      c = pc::rt::Random(f.columns);
      r = pc::rt::Random(f.rows);
    } while (f.At(c, r) == kCoveredMine);
    f.At(c, r) = kCoveredMine;
  }
  f.minesLeft = int16_t(l.mines);
}

int CountMines(const Minefield& f, int c, int r) {
  int n = 0;
  for (int dr = -1; dr <= 1; ++dr)
    for (int dc = -1; dc <= 1; ++dc)
      if (f.Inside(c + dc, r + dr)) {
        const uint8_t v = f.At(c + dc, r + dr);
        n += v == kMarkedMine || v == kCoveredMine;
      }
  return n;
}

int CountMarks(const Minefield& f, int c, int r) {
  int n = 0;
  for (const auto& [dc, dr] : kNeighbours)
    if (f.Inside(c + dc, r + dr)) n += Marked(f.At(c + dc, r + dr));
  return n;
}

void PlayCell(Minefield& f, MinefieldView& v, int c, int r, bool explicitAction) {
  const bool wasMarking = f.markMode;
  if (Act(f, v, c, r, explicitAction) == Outcome::kClearAround) Clear(f, v, c, r);
  v.Flush();
  if (wasMarking) f.markMode = false;
}

void ClearAround(Minefield& f, MinefieldView& v, int c, int r) { Clear(f, v, c, r); }

void Explode(Minefield& f, MinefieldView& v, int c, int r) {
  f.gameOver = true;
  f.At(c, r) = kExploded;
  v.DrawCell(c, r, 1);
  v.ShowMessage("Blammo!");
  v.ExplosionSound();
  int shown = 0;
  for (int row = 0; row < f.rows; ++row) {
    for (int col = 0; col < f.columns; ++col) {
      uint8_t& cell = f.At(col, row);
      if (cell != kWrongMark && cell != kCoveredMine) continue;
      if (shown++ % 4 == 0) v.Beep();
      if (cell == kWrongMark) {
        cell = kShownWrongMark;
        v.DrawCell(col, row, 1);
      } else {
        cell = kShownMine;
        v.DrawCell(col, row, 2);
      }
    }
  }
  v.LossSound();
  v.Flush();
}

bool IsWon(const Minefield& f) {
  if (f.minesLeft != 0) return false;
  for (int c = 0; c < f.columns; ++c)
    for (int r = 0; r < f.rows; ++r) {
      const uint8_t v = f.At(c, r);
      if (!Uncovered(v) && v != kMarkedMine) return false;
    }
  return true;
}

}  // namespace gridbane

#include "tests/games/orbflip/reference_engine.h"

#include <cstdlib>

#include "pc/runtime/random.h"

namespace orbflip::reference {

namespace {
Side At(const Board& b, int x, int y) { return b[(x - 1) * 8 + (y - 1)]; }
Side& At(Board& b, int x, int y) { return b[(x - 1) * 8 + (y - 1)]; }
constexpr int kDx[8] = {-1, -1, 0, +1, +1, +1, 0, -1};
constexpr int kDy[8] = {0, +1, +1, +1, 0, -1, -1, -1};
}  // namespace

WeightTable WeightGrid(int variant) {
  // Variant 1 as a grid (it is symmetric, so either orientation reads the same).
  static const int16_t kGrid[8][8] = {
      {999, -15, 13, 13, 13, 13, -15, 999},     {-15, -36, -13, -13, -13, -13, -36, -15},
      {13, -13, 1, 1, 1, 1, -13, 13},           {13, -13, 1, 1, 1, 1, -13, 13},
      {13, -13, 1, 1, 1, 1, -13, 13},           {13, -13, 1, 1, 1, 1, -13, 13},
      {-15, -36, -13, -13, -13, -13, -36, -15}, {999, -15, 13, 13, 13, 13, -15, 999}};
  WeightTable w{};
  for (int r = 0; r < 8; ++r) {
    for (int c = 0; c < 8; ++c) {
      int16_t v = kGrid[r][c];
      if (variant == 2) {
        if (v == 13)
          v = 5;
        else if (v == -13)
          v = -14;
        else if (v == -36)
          v = -35;
        else if (v == -15)
          v = 3;
      }
      w[c * 8 + r] = v;
    }
  }
  return w;
}

bool RayFlanks(const Board& board, Side side, int x, int y, int dx, int dy) {
  bool passed = false;
  for (;;) {
    x += dx;
    y += dy;
    if (x == 0 || x == 9 || y == 0 || y == 9) return false;
    Side s = At(board, x, y);
    if (s == 0) return false;
    if (s == side) return passed;
    passed = true;
  }
}

bool IsLegalMove(const Board& board, Side side, int x, int y) {
  if (At(board, x, y) != 0) return false;
  for (int d = 0; d < 8; ++d)
    if (RayFlanks(board, side, x, y, kDx[d], kDy[d])) return true;
  return false;
}

bool HasLegalMove(const Board& board, Side side) {
  for (int x = 1; x <= 8; ++x)
    for (int y = 1; y <= 8; ++y)
      if (IsLegalMove(board, side, x, y)) return true;
  return false;
}

void LegalMoveMap(const Board& board, MoveMap& map, Side side) {
  for (int x = 1; x <= 8; ++x)
    for (int y = 1; y <= 8; ++y) map[(x - 1) * 8 + (y - 1)] = IsLegalMove(board, side, x, y) ? 1 : 0;
}

bool PlayMove(Board& board, Side side, int x, int y) {
  if (At(board, x, y) != 0) return false;
  const Side other = OtherSide(side);
  bool legal = false;
  for (int d = 0; d < 8; ++d) {
    if (!RayFlanks(board, side, x, y, kDx[d], kDy[d])) continue;
    legal = true;
    int cx = x + kDx[d], cy = y + kDy[d];
    while (At(board, cx, cy) == other) {
      At(board, cx, cy) = side;
      cx += kDx[d];
      cy += kDy[d];
    }
  }
  if (legal) At(board, x, y) = side;
  return legal;
}

int CountPieces(const Board& board, Side side) {
  int n = 0;
  for (Side s : board) n += s == side;
  return n;
}

int16_t Evaluate(const Board& board, Side side, const WeightTable& weights) {
  WeightTable w = weights;
  auto W = [&w](int x, int y) -> int16_t& { return w[(x - 1) * 8 + (y - 1)]; };
  auto occupied = [&board](int x, int y) { return At(board, x, y) != 0; };
  const int16_t e = W(3, 1);
  if (occupied(1, 1)) W(1, 2) = W(2, 1) = e, W(2, 2) = 1;
  if (occupied(1, 8)) W(1, 7) = W(2, 8) = e, W(2, 7) = 1;
  if (occupied(8, 1)) W(7, 1) = W(8, 2) = e, W(7, 2) = 1;
  if (occupied(8, 8)) W(8, 7) = W(7, 8) = e, W(7, 7) = 1;
  for (int p = 3; p <= 6; ++p) {
    if (occupied(p - 1, 1) && occupied(p, 1) && occupied(p + 1, 1)) W(p, 2) = 1;
    if (occupied(p - 1, 8) && occupied(p, 8) && occupied(p + 1, 8)) W(p, 7) = 1;
    if (occupied(1, p - 1) && occupied(1, p) && occupied(1, p + 1)) W(2, p) = 1;
    if (occupied(8, p - 1) && occupied(8, p) && occupied(8, p + 1)) W(7, p) = 1;
  }
  int sum = 0, own = 0, filled = 0;
  for (int x = 1; x <= 8; ++x) {
    for (int y = 1; y <= 8; ++y) {
      if (At(board, x, y) == side) {
        sum += W(x, y);
        ++own;
        ++filled;
      } else if (At(board, x, y) == OtherSide(side)) {
        sum -= W(x, y);
        ++filled;
      }
    }
  }
  int16_t value = own == 0 ? int16_t(-3996) : int16_t(sum);
  if (filled == 64) value = int16_t(own);
  return value;
}

namespace {
struct Search {
  const WeightTable& weights;
  Side side;
  int maxDepth;
  SearchState& st;

  int16_t Run(const Board& board, Side mover) {
    ++st.depth;
    bool any = false;
    int16_t lo = 0, hi = 0;
    for (int x = 1; x <= 8; ++x) {
      for (int y = 1; y <= 8; ++y) {
        Board copy = board;
        if (!PlayMove(copy, mover, x, y)) continue;
        int16_t v = st.depth < maxDepth ? Run(copy, OtherSide(mover)) : Evaluate(copy, side, weights);
        if (!any || v < lo) lo = v;
        if (!any || v > hi) hi = v;
        any = true;
        if (st.depth == 1 && v >= st.best) {
          if (v > st.best) st.count = 0;
          if (st.count == 60) std::abort();
          st.moves[st.count++] = Move{x, y};
          st.best = v;
        }
      }
    }
    int16_t value;
    if (!any)
      value = st.depth < maxDepth ? Run(board, OtherSide(mover)) : Evaluate(board, side, weights);
    else
      value = mover == side ? hi : lo;
    --st.depth;
    return value;
  }
};
}  // namespace

Move ChooseMove(const Board& board, Side side, int maxDepth, const WeightTable& weights, SearchState* state) {
  SearchState local;
  SearchState& st = state ? *state : local;
  st = SearchState{};
  Search{weights, side, maxDepth, st}.Run(board, side);
  if (st.count > 0) return st.moves[pc::rt::Random(st.count)];
  return Move{0, 0};
}

}  // namespace orbflip::reference

#include "games/orbflip/engine.h"

#include <algorithm>
#include <bit>
#include <utility>

#include "pc/runtime/random.h"

namespace orbflip {

namespace {

// The rules run on bitboards: bit SquareIndex(x, y) stands for square (x, y),
// so stepping one column is 8 bits and one row is 1 bit. Every operation on
// the 64-byte board converts, so there is one implementation of each rule.
using Bits = uint64_t;

// Inline bit count: without a POPCNT target std::popcount is a library call.
constexpr int Count(Bits b) {
  b = b - ((b >> 1) & 0x5555555555555555ull);
  b = (b & 0x3333333333333333ull) + ((b >> 2) & 0x3333333333333333ull);
  b = (b + (b >> 4)) & 0x0f0f0f0f0f0f0f0full;
  return int((b * 0x0101010101010101ull) >> 56);
}

constexpr Bits Bit(int x, int y) { return Bits{1} << SquareIndex(x, y); }

constexpr Bits kRow1 = 0x0101010101010101ull;  // y = 1 in every column
constexpr Bits kRow8 = 0x8080808080808080ull;  // y = 8 in every column

// Shift amount and the mask that drops bits which wrapped round a column.
struct Step {
  int shift;
  Bits keep;
};
constexpr Step MakeStep(Direction d) { return {d.dx * 8 + d.dy, d.dy > 0 ? ~kRow1 : d.dy < 0 ? ~kRow8 : ~Bits{0}}; }
constexpr std::array<Step, 8> kSteps{MakeStep(kDirections[0]), MakeStep(kDirections[1]), MakeStep(kDirections[2]),
                                     MakeStep(kDirections[3]), MakeStep(kDirections[4]), MakeStep(kDirections[5]),
                                     MakeStep(kDirections[6]), MakeStep(kDirections[7])};

template <int D>
inline Bits Shift(Bits b) {
  constexpr Step s = kSteps[D];
  if constexpr (s.shift > 0) {
    return (b << s.shift) & s.keep;
  } else {
    return (b >> -s.shift) & s.keep;
  }
}

// The run of `opp` pieces that starts next to `from` in direction D (up to
// six squares; a run cannot be longer on this board).
template <int D>
inline Bits RunFrom(Bits opp, Bits from) {
  Bits run = Shift<D>(from) & opp;
  for (int i = 0; i < 5; ++i) run |= Shift<D>(run) & opp;
  return run;
}

// Squares of `opp` flanked from `from` in direction D by a piece of `own`.
template <int D>
inline Bits RayFlips(Bits own, Bits opp, Bits from) {
  const Bits run = RunFrom<D>(opp, from);
  return (Shift<D>(run | from) & own) ? run : 0;
}

// Every empty square from which `own` flanks a run in direction D.
template <int D>
inline Bits LegalInDirection(Bits own, Bits opp, Bits empty) {
  return Shift<D>(RunFrom<D>(opp, own)) & empty;
}

template <size_t... D>
inline Bits MoveFlips(Bits own, Bits opp, Bits from, std::index_sequence<D...>) {
  return (RayFlips<D>(own, opp, from) | ...);
}
// Every square flipped by `own` moving onto the square `from`.
inline Bits MoveFlips(Bits own, Bits opp, Bits from) {
  return MoveFlips(own, opp, from, std::make_index_sequence<8>());
}

template <size_t... D>
inline Bits LegalMoves(Bits own, Bits opp, std::index_sequence<D...>) {
  const Bits empty = ~(own | opp);
  return (LegalInDirection<D>(own, opp, empty) | ...);
}
// Every empty square from which `own` flanks at least one run.
inline Bits LegalMoves(Bits own, Bits opp) { return LegalMoves(own, opp, std::make_index_sequence<8>()); }

template <size_t... D>
constexpr std::array<Bits (*)(Bits, Bits, Bits), 8> RayFlipsTable(std::index_sequence<D...>) {
  return {&RayFlips<D>...};
}
// RayFlips by a direction number known only at run time.
constexpr auto kRayFlips = RayFlipsTable(std::make_index_sequence<8>());

// The six classes of squares, by distance from the nearest edge.
enum class SquareClass { kCorner, kCentre, kCSquare, kXSquare, kEdge, kInnerEdge };
constexpr SquareClass ClassOf(int x, int y) {
  const int a = std::min(x, 9 - x);
  const int b = std::min(y, 9 - y);
  if (a >= 3 && b >= 3) return SquareClass::kCentre;
  if (a == 1 && b == 1) return SquareClass::kCorner;
  if (a + b == 3) return SquareClass::kCSquare;
  if (a == 2 && b == 2) return SquareClass::kXSquare;
  if (a == 1 || b == 1) return SquareClass::kEdge;
  return SquareClass::kInnerEdge;
}
constexpr Bits ClassMask(SquareClass c) {
  Bits m = 0;
  for (int x = 1; x <= 8; ++x)
    for (int y = 1; y <= 8; ++y)
      if (ClassOf(x, y) == c) m |= Bit(x, y);
  return m;
}
constexpr Bits kCornerMask = ClassMask(SquareClass::kCorner);

// An occupied corner turns its two C-squares into edge squares and its
// X-square into a centre square.
struct CornerGroup {
  Bits corner;
  Bits cSquares;
  Bits xSquare;
};
constexpr std::array<CornerGroup, 4> kCornerGroups{{
    {Bit(1, 1), Bit(1, 2) | Bit(2, 1), Bit(2, 2)},
    {Bit(1, 8), Bit(1, 7) | Bit(2, 8), Bit(2, 7)},
    {Bit(8, 1), Bit(7, 1) | Bit(8, 2), Bit(7, 2)},
    {Bit(8, 8), Bit(8, 7) | Bit(7, 8), Bit(7, 7)},
}};

// Positions 3..6 along each edge.
constexpr Bits EdgeMiddle(bool column, int fixed) {
  Bits m = 0;
  for (int p = 3; p <= 6; ++p) m |= column ? Bit(fixed, p) : Bit(p, fixed);
  return m;
}
constexpr Bits kTopMiddle = EdgeMiddle(false, 1);
constexpr Bits kBottomMiddle = EdgeMiddle(false, 8);
constexpr Bits kLeftMiddle = EdgeMiddle(true, 1);
constexpr Bits kRightMiddle = EdgeMiddle(true, 8);

// Inner-edge squares behind three occupied edge squares in a row; these
// weigh as centre squares.
inline Bits FilledEdgeInner(Bits occ) {
  const Bits alongRow = occ & (occ << 8) & (occ >> 8);     // both x-neighbours occupied
  const Bits alongColumn = occ & (occ << 1) & (occ >> 1);  // both y-neighbours occupied
  return ((alongRow & kTopMiddle) << 1) | ((alongRow & kBottomMiddle) >> 1) | ((alongColumn & kLeftMiddle) << 8) |
         ((alongColumn & kRightMiddle) >> 8);
}

WeightTable MakeTable(const WeightVariant& v) {
  WeightTable t{};
  for (int x = 1; x <= 8; ++x) {
    for (int y = 1; y <= 8; ++y) {
      int16_t w = 0;
      switch (ClassOf(x, y)) {
        case SquareClass::kCorner:
          w = kCornerWeight;
          break;
        case SquareClass::kCentre:
          w = kCentreWeight;
          break;
        case SquareClass::kCSquare:
          w = v.cSquare;
          break;
        case SquareClass::kXSquare:
          w = v.xSquare;
          break;
        case SquareClass::kEdge:
          w = v.edge;
          break;
        case SquareClass::kInnerEdge:
          w = v.innerEdge;
          break;
      }
      t[SquareIndex(x, y)] = w;
    }
  }
  return t;
}

// The weight table with, for each column, the sum of the weights of every
// pattern of pieces in that column, so a position is summed in 16 look-ups.
struct Weighting {
  WeightTable table;
  std::array<std::array<int16_t, 256>, 8> columnSums;
  // The four variable weights as the table holds them.
  int16_t edge, innerEdge, xSquare, cSquare;
};

Weighting MakeWeighting(const WeightVariant& v) {
  Weighting w{};
  w.table = MakeTable(v);
  for (int c = 0; c < 8; ++c) {
    for (int pattern = 0; pattern < 256; ++pattern) {
      int sum = 0;
      for (int y = 0; y < 8; ++y)
        if (pattern >> y & 1) sum += w.table[c * 8 + y];
      w.columnSums[c][pattern] = int16_t(sum);
    }
  }
  w.edge = w.table[SquareIndex(3, 1)];
  w.innerEdge = w.table[SquareIndex(3, 2)];
  w.xSquare = w.table[SquareIndex(2, 2)];
  w.cSquare = w.table[SquareIndex(1, 2)];
  return w;
}

int g_variant = 1;
Weighting g_weighting = MakeWeighting(kWeightVariants[0]);

inline int TableSum(Bits b, const Weighting& w) {
  int sum = 0;
  for (int c = 0; c < 8; ++c) sum += w.columnSums[c][(b >> (c * 8)) & 0xff];
  return sum;
}

// `own` holds the evaluated side, `opp` the other side, `occ` every occupied
// square (a superset of own | opp).
int16_t EvaluateBits(Bits own, Bits opp, Bits occ, const Weighting& w) {
  if (occ == ~Bits{0}) return int16_t(Count(own));
  if (own == 0) return kNoPiecesValue;
  int sum = TableSum(own, w) - TableSum(opp, w);
  // Squares whose weight the position changes: only the difference to the
  // table weight is added, and only when there are such squares.
  auto adjust = [own, opp, &sum](Bits m, int delta) {
    if (m) sum += delta * (Count(own & m) - Count(opp & m));
  };
  if (occ & kCornerMask) {
    Bits cToEdge = 0;
    Bits xToCentre = 0;
    for (const CornerGroup& g : kCornerGroups) {
      if (occ & g.corner) {
        cToEdge |= g.cSquares;
        xToCentre |= g.xSquare;
      }
    }
    adjust(cToEdge, w.edge - w.cSquare);
    adjust(xToCentre, kCentreWeight - w.xSquare);
  }
  adjust(FilledEdgeInner(occ), kCentreWeight - w.innerEdge);
  return int16_t(sum);
}

Bits BitsOf(const Board& board, Side side) {
  Bits b = 0;
  if (side == kEmpty) return 0;
  for (int i = 0; i < 64; ++i)
    if (board[i] == side) b |= Bits{1} << i;
  return b;
}
Bits OccupiedBits(const Board& board) {
  Bits b = 0;
  for (int i = 0; i < 64; ++i)
    if (board[i] != kEmpty) b |= Bits{1} << i;
  return b;
}
// The pieces `side` may flank: every piece that is not its own.
Bits OpponentBits(const Board& board, Side side) { return OccupiedBits(board) & ~BitsOf(board, side); }

// Full-width minimax, no pruning, moves in scan order. `depth` counts the
// plies entered so far; the top level (depth 1) collects the tied best moves.
struct Searcher {
  int maxDepth;
  const Weighting& weights;
  int depth = 0;
  TopMoves top;

  int16_t Leaf(Bits mover, Bits other, bool moverIsSide) const {
    const Bits own = moverIsSide ? mover : other;
    const Bits opp = moverIsSide ? other : mover;
    return EvaluateBits(own, opp, own | opp, weights);
  }

  int16_t Search(Bits mover, Bits other, bool moverIsSide) {
    ++depth;
    int16_t value;
    const Bits legal = LegalMoves(mover, other);
    if (legal == 0) {
      // A pass uses up a ply.
      value = depth < maxDepth ? Search(other, mover, !moverIsSide) : Leaf(mover, other, moverIsSide);
    } else {
      int16_t lo = INT16_MAX;
      int16_t hi = INT16_MIN;
      for (Bits rest = legal; rest; rest &= rest - 1) {
        const int sq = std::countr_zero(rest);
        const Bits from = Bits{1} << sq;
        const Bits flips = MoveFlips(mover, other, from);
        const Bits m = mover | flips | from;
        const Bits o = other & ~flips;
        const int16_t v = depth < maxDepth ? Search(o, m, !moverIsSide) : Leaf(m, o, moverIsSide);
        lo = std::min(lo, v);
        hi = std::max(hi, v);
        if (depth == 1 && v >= top.best) {
          if (v > top.best) top.count = 0;
          top.moves[top.count++] = Move{sq / 8 + 1, sq % 8 + 1};
          top.best = v;
        }
      }
      value = moverIsSide ? hi : lo;
    }
    --depth;
    return value;
  }
};

}  // namespace

const WeightTable& Weights() { return g_weighting.table; }

void SetWeightVariant(int variant) {
  g_variant = variant == 2 ? 2 : 1;
  g_weighting = MakeWeighting(kWeightVariants[g_variant - 1]);
}

int WeightVariantInUse() { return g_variant; }

Side OtherSide(Side side) { return side == kCaller ? kComputer : kCaller; }

void NewBoard(Board& board) {
  board.fill(kEmpty);
  board[SquareIndex(4, 4)] = kCaller;
  board[SquareIndex(5, 5)] = kCaller;
  board[SquareIndex(4, 5)] = kComputer;
  board[SquareIndex(5, 4)] = kComputer;
  SetWeightVariant(pc::rt::Random(2) == 0 ? 1 : 2);
}

bool RayFlanks(const Board& board, Side side, int x, int y, int direction) {
  if (!OnBoard(x, y) || direction < 0 || direction >= 8) return false;
  return kRayFlips[direction](BitsOf(board, side), OpponentBits(board, side), Bit(x, y)) != 0;
}

bool IsLegalMove(const Board& board, Side side, int x, int y) {
  if (!OnBoard(x, y)) return false;
  return (LegalMoves(BitsOf(board, side), OpponentBits(board, side)) & Bit(x, y)) != 0;
}

bool HasLegalMove(const Board& board, Side side) {
  return LegalMoves(BitsOf(board, side), OpponentBits(board, side)) != 0;
}

void LegalMoveMap(const Board& board, MoveMap& map, Side side) {
  const Bits legal = LegalMoves(BitsOf(board, side), OpponentBits(board, side));
  for (int i = 0; i < 64; ++i) map[i] = (legal >> i) & 1;
}

bool PlayMove(Board& board, Side side, int x, int y) {
  if (!OnBoard(x, y) || board[SquareIndex(x, y)] != kEmpty) return false;
  const Bits flips = MoveFlips(BitsOf(board, side), OpponentBits(board, side), Bit(x, y));
  if (flips == 0) return false;
  for (Bits rest = flips; rest; rest &= rest - 1) board[std::countr_zero(rest)] = side;
  board[SquareIndex(x, y)] = side;
  return true;
}

int CountPieces(const Board& board, Side side) { return int(std::count(board.begin(), board.end(), side)); }

int16_t Evaluate(const Board& board, Side side) {
  return EvaluateBits(BitsOf(board, side), BitsOf(board, OtherSide(side)), OccupiedBits(board), g_weighting);
}

TopMoves SearchTopMoves(const Board& board, Side side, int maxDepth) {
  Searcher s{maxDepth, g_weighting, 0, TopMoves{}};
  if (side != kCaller && side != kComputer) return s.top;
  const Bits own = BitsOf(board, side);
  const Bits opp = OpponentBits(board, side);
  // Without a move at the top there is nothing to collect.
  if (LegalMoves(own, opp) != 0) s.Search(own, opp, true);
  return s.top;
}

Move ChooseMove(const Board& board, Side side, int maxDepth) {
  const TopMoves top = SearchTopMoves(board, side, maxDepth);
  if (top.count == 0) return {};
  return top.moves[pc::rt::Random(top.count)];
}

FinalScore FinalCount(const Board& board) {
  FinalScore f;
  f.caller = CountPieces(board, kCaller);
  f.computer = CountPieces(board, kComputer);
  const int empty = 64 - f.caller - f.computer;
  if (f.computer == 0) {
    f.caller = 64;
  } else if (f.caller > 0) {
    f.caller += empty / 2;
    f.computer += empty / 2;
  }
  f.callerWins = f.caller > f.computer;
  return f;
}

}  // namespace orbflip

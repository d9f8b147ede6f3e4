// Reversi rules and the computer's opponent: the board, legal moves, placing
// a piece and flipping, the position evaluation and the fixed-depth minimax
// search. Pure logic: nothing here draws or reads input.
//
// The caller plays white (side 1) and moves first; the computer plays black
// (side 2). Squares are addressed by column x and row y, both 1..8; the board
// is stored column by column, square (x, y) at byte (x - 1) * 8 + (y - 1).
#pragma once
#include <array>
#include <cstdint>

namespace orbflip {

using Side = uint8_t;
constexpr Side kEmpty = 0;
constexpr Side kCaller = 1;    // white
constexpr Side kComputer = 2;  // black

// Every square holds kEmpty, kCaller or kComputer.
using Board = std::array<Side, 64>;
// Hint map: 1 where the given side may move, 0 elsewhere; indexed like Board.
using MoveMap = std::array<uint8_t, 64>;
using WeightTable = std::array<int16_t, 64>;

constexpr int SquareIndex(int x, int y) { return (x - 1) * 8 + (y - 1); }
constexpr bool OnBoard(int x, int y) { return x >= 1 && x <= 8 && y >= 1 && y <= 8; }

struct Direction {
  int dx;
  int dy;
};
// Always used in this order: left, down-left, down, down-right, right,
// up-right, up, up-left (y grows downwards).
inline constexpr std::array<Direction, 8> kDirections{
    {{-1, 0}, {-1, +1}, {0, +1}, {+1, +1}, {+1, 0}, {+1, -1}, {0, -1}, {-1, -1}}};

struct Move {
  int x = 0;
  int y = 0;
  friend bool operator==(const Move&, const Move&) = default;
};

// The weights of the squares whose value depends on the game's variant.
struct WeightVariant {
  int16_t edge;
  int16_t innerEdge;
  int16_t xSquare;
  int16_t cSquare;
};
inline constexpr std::array<WeightVariant, 2> kWeightVariants{{{13, -13, -36, -15}, {5, -14, -35, 3}}};
constexpr int16_t kCornerWeight = 999;
constexpr int16_t kCentreWeight = 1;
// Value of a position in which the evaluated side has no piece left.
constexpr int16_t kNoPiecesValue = -4 * kCornerWeight;

// The program's one weight table, indexed like Board.
const WeightTable& Weights();
// Writes variant 1 or 2 into the table (corner and centre never change).
void SetWeightVariant(int variant);
// The variant currently in the table (1 or 2).
int WeightVariantInUse();

// 2 for 1, and 1 for anything else.
Side OtherSide(Side side);

// Empties the board, sets the four opening pieces and draws this game's
// weight variant with Random(2) (0 selects variant 1, 1 variant 2).
void NewBoard(Board& board);

// Whether a piece of `side` on (x, y) would flank a run of opposing pieces in
// direction kDirections[direction] (0..7). False off the board or for a
// direction outside the table.
bool RayFlanks(const Board& board, Side side, int x, int y, int direction);
// False for an occupied square or a square off the board.
bool IsLegalMove(const Board& board, Side side, int x, int y);
bool HasLegalMove(const Board& board, Side side);
void LegalMoveMap(const Board& board, MoveMap& map, Side side);
// Plays the move in place when it is legal; otherwise leaves the board as it
// was and returns false.
bool PlayMove(Board& board, Side side, int x, int y);
int CountPieces(const Board& board, Side side);
// Value of the position for `side` under the current weight table.
int16_t Evaluate(const Board& board, Side side);

// The top level of the search: every move of `side` that reaches the best
// value found by the full-width minimax, in scan order (x, then y). With no
// legal move at the top, count is 0 and best keeps its start value.
struct TopMoves {
  int16_t best = -32767;
  int count = 0;
  std::array<Move, 64> moves{};
};
// Side is kCaller or kComputer; for any other side no move is found.
TopMoves SearchTopMoves(const Board& board, Side side, int maxDepth);
// The computer's move: one of SearchTopMoves' list drawn with Random(count),
// or (0, 0) when `side` has no legal move (then nothing is drawn).
Move ChooseMove(const Board& board, Side side, int maxDepth);

// End-of-game count with the empty squares shared out; caller is the score
// for the high-score table.
struct FinalScore {
  int caller = 0;
  int computer = 0;
  bool callerWins = false;
};
FinalScore FinalCount(const Board& board);

}  // namespace orbflip

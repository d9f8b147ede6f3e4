// A plain, square-by-square transcription of the Reversi rules and search,
// kept as the yardstick the engine's bitboard implementation must match
// move for move and value for value.
#pragma once
#include <array>
#include <cstdint>

#include "games/orbflip/engine.h"

namespace orbflip::reference {

// The weight table of variant 1 or 2, written out square by square.
WeightTable WeightGrid(int variant);

bool RayFlanks(const Board& board, Side side, int x, int y, int dx, int dy);
bool IsLegalMove(const Board& board, Side side, int x, int y);
bool HasLegalMove(const Board& board, Side side);
void LegalMoveMap(const Board& board, MoveMap& map, Side side);
bool PlayMove(Board& board, Side side, int x, int y);
int CountPieces(const Board& board, Side side);
int16_t Evaluate(const Board& board, Side side, const WeightTable& weights);

// The top-level state a search leaves behind.
struct SearchState {
  int depth = 0;
  int16_t best = -32767;
  int count = 0;
  std::array<Move, 60> moves{};
};
// Runs the search as ChooseMove does and draws the move with Random(count);
// `state` receives the tie list.
Move ChooseMove(const Board& board, Side side, int maxDepth, const WeightTable& weights, SearchState* state = nullptr);

}  // namespace orbflip::reference

// The computer's move at Expert (four plies, full width) from the opening and
// from three midgame positions of a played game.
#include <benchmark/benchmark.h>

#include <array>

#include "games/orbflip/engine.h"
#include "pc/runtime/random.h"

namespace {

using orbflip::Board;

Board FromRows(const std::array<const char*, 8>& rows) {
  Board b{};
  for (int y = 1; y <= 8; ++y)
    for (int x = 1; x <= 8; ++x) {
      const char c = rows[y - 1][x - 1];
      b[orbflip::SquareIndex(x, y)] = c == 'W' ? orbflip::kCaller : c == 'B' ? orbflip::kComputer : orbflip::kEmpty;
    }
  return b;
}

const Board kPositions[] = {
    FromRows({"........", "........", "........", "...WB...", "...BW...", "........", "........", "........"}),
    // 21 pieces, black has 5 moves
    FromRows({"........", ".....B..", ".W..BB.W", ".BBBWBW.", "...WWWW.", ".BBBBBW.", "........", "........"}),
    // 33 pieces, black has 13 moves
    FromRows({"........", "..WB.B..", "BBBBBB.W", ".BWBWBB.", ".BWBBWWB", "WWWBBWW.", "..WW....", "....W..."}),
    // 45 pieces, black has 9 moves
    FromRows({"..B..W..", "..BBBW..", "BBBBBBBW", ".BWBWBB.", "WWBBBBBB", "WWBBBWWB", "..BBW...", ".WWWWWW."}),
};
const char* const kNames[] = {"opening", "midgame21", "midgame33", "midgame45"};

void BM_ChooseMoveExpert(benchmark::State& state) {
  const Board& b = kPositions[state.range(0)];
  state.SetLabel(kNames[state.range(0)]);
  orbflip::SetWeightVariant(1);
  pc::rt::SetRandSeed(1);
  for (auto _ : state) {
    orbflip::Move m = orbflip::ChooseMove(b, orbflip::kComputer, 4);
    benchmark::DoNotOptimize(m);
  }
}
BENCHMARK(BM_ChooseMoveExpert)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();

// A caller solves a jumbled puzzle as a person would: reads the board off
// the RIPscrip screen the program drew, works out the moves and types
// them.
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <string>

#include "tests/games/tilewick/program_fixture.h"

namespace tilewick::testing {
namespace {

// The fewest single-tile moves that solve `board` (labels row by row, "."
// the blank): iterative deepening with the tiles' distances from home as
// the bound. The labels to type, in order.
class Solver {
 public:
  Solver(std::string board, int size) : b_(std::move(board)), s_(size) {}

  std::string Solve(int maxDepth) {
    for (int bound = Estimate(); bound <= maxDepth; ++bound) {
      path_.clear();
      if (Search(int(b_.find('.')), 0, bound, -1)) return path_;
    }
    return "?";
  }

 private:
  char Home(int p) const { return p == s_ * s_ - 1 ? '.' : TileLabel(p + 1, s_ * s_); }
  int Estimate() const {
    int h = 0;
    for (int p = 0; p < s_ * s_; ++p) {
      if (b_[size_t(p)] == '.') continue;
      const int home = TileFromKey(uint8_t(b_[size_t(p)]), s_ * s_) - 1;
      h += std::abs(home / s_ - p / s_) + std::abs(home % s_ - p % s_);
    }
    return h;
  }
  bool Search(int blank, int depth, int bound, int cameFrom) {
    const int h = Estimate();
    if (h == 0) return true;
    if (depth + h > bound) return false;
    const int r = blank / s_, c = blank % s_;
    const int next[4][2] = {{r - 1, c}, {r + 1, c}, {r, c - 1}, {r, c + 1}};
    for (const auto& n : next) {
      if (n[0] < 0 || n[0] >= s_ || n[1] < 0 || n[1] >= s_) continue;
      const int p = n[0] * s_ + n[1];
      if (p == cameFrom) continue;
      std::swap(b_[size_t(p)], b_[size_t(blank)]);
      path_.push_back(b_[size_t(blank)]);
      if (Search(p, depth + 1, bound, blank)) return true;
      path_.pop_back();
      std::swap(b_[size_t(p)], b_[size_t(blank)]);
    }
    return false;
  }

  std::string b_;
  int s_;
  std::string path_;
};

// A RIPscrip caller that, once the puzzle is jumbled, solves it from what
// it received and types the answer in lower case.
class SolvingCaller : public ReactiveCaller {
 public:
  SolvingCaller(pc::Machine& m) : ReactiveCaller(m, true), m_(m) {}
  bool Transmit(uint8_t byte) override {
    if (!ReactiveCaller::Transmit(byte)) return false;
    if (solution.empty() && received().ends_with(kPutItBack)) {
      seen = BoardFromRip(received(), 4);
      solution = Solver(seen, 4).Solve(30);
      std::string typed = solution;
      for (char& ch : typed) ch = char(std::tolower(uint8_t(ch)));
      SendAt(m_.clock().Now() + pc::sim::Millis(50), typed);
    }
    return true;
  }
  std::string seen, solution;

 private:
  pc::Machine& m_;
};

TEST_F(TilewickRun, ACallerSolvesTheJumbledPuzzleFromTheScreen) {
  auto& c = vm_.machine().Own(std::make_unique<SolvingCaller>(vm_.machine()));
  vm_.AttachLine(1, c);
  c.On("Select A Puzzle Size:", "4")
      .On(MixupAsked(true), "1")          // 20 jumble moves
      .On("<>We have a winner!!!", "")    // 2
      .On("Level  Turns", "\x1b", 1000)   // 3: the table after the win
      .On("$RMF$", "\x1b")                // 4
      .On("Exit the Game?", "Y")          // 5
      .On("Level  Turns", "\x1b", 1000);  // 6
  ASSERT_EQ(Run(kCallerArgs), 0);
  ASSERT_EQ(c.stepsFired(), 7u) << "seen " << c.seen << ", typed " << c.solution;
  ASSERT_NE(c.solution, "?");
  EXPECT_EQ(c.seen.find('?'), std::string::npos) << c.seen;
  EXPECT_GT(c.solution.size(), 0u);
  const std::string took = "<>You took " + std::to_string(c.solution.size()) + " turns";
  const size_t at = c.Find(took, 2);
  ASSERT_NE(at, std::string::npos) << took;
  EXPECT_FALSE(std::isdigit(uint8_t(c.received()[at + took.size()])));
  EXPECT_EQ(Picture(Game().puzzle), "ABCDEFGHIJKLMNO.");
  const Place first = HiScorePlace(1, 1);
  EXPECT_EQ(first.status, 0);
  EXPECT_EQ(first.level, 1);
  EXPECT_EQ(first.turns, int16_t(c.solution.size()));
}

}  // namespace
}  // namespace tilewick::testing

#include "games/tilewick/game.h"

#include "games/common/scores.h"

namespace tilewick {

namespace {
GameState g;

int16_t Int16At(const door::HiScoreEntry& e, size_t at) {
  return int16_t(uint16_t(e.gameData[at] | (e.gameData[at + 1] << 8)));
}
void PutInt16(door::HiScoreEntry& e, size_t at, int16_t v) {
  e.gameData[at] = uint8_t(uint16_t(v) & 0xFF);
  e.gameData[at + 1] = uint8_t(uint16_t(v) >> 8);
}
}  // namespace

GameState& Game() { return g; }

void ResetGame() {
  ResetPuzzle(g.puzzle, 4);
  g.puzzle.textCaller = false;
  g.puzzle.view = nullptr;
  g.tileStyleCurrent = false;
  g.client = games::BoardClient{};
  g.hiScore = door::HiScore{};
}

std::string SizeText(int size) {
  const char d = char('0' + size);
  return std::string{d, 'x', d, ' '};
}

int SlideTarget(const Puzzle& pz, games::Step step) {
  const int b = pz.BlankPosition();
  const int r = pz.Row(b) - step.dy, c = pz.Column(b) - step.dx;
  if (r < 1 || r > pz.size || c < 1 || c > pz.size) return 0;
  return (r - 1) * pz.size + c;
}

int WrapTarget(int target, int tiles) { return (tiles + target - 1) % tiles + 1; }

// Offsets inside the game's part, which starts at byte 32 of the entry.
void SetEntryScore(door::HiScoreEntry& e, int16_t level, int16_t turns) {
  PutInt16(e, 0, level);
  PutInt16(e, 2, turns);
}
int16_t EntryLevel(const door::HiScoreEntry& e) { return Int16At(e, 0); }
int16_t EntryTurns(const door::HiScoreEntry& e) { return Int16At(e, 2); }

bool BetterScore(const door::HiScoreEntry& candidate, const door::HiScoreEntry& existing) {
  return PuzzleScore(EntryLevel(candidate), EntryTurns(candidate)) <
         PuzzleScore(EntryLevel(existing), EntryTurns(existing));
}

std::string ScoreColumns(const door::HiScoreEntry& e) {
  return "   " + games::RightAligned(EntryLevel(e), 5) + "  " + games::RightAligned(EntryTurns(e), 5);
}

}  // namespace tilewick

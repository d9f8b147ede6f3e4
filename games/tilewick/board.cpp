#include "games/tilewick/board.h"

#include <string>

#include "pc/runtime/random.h"

namespace tilewick {

uint8_t KeyQueue::Pop() {
  auto* item = static_cast<uint8_t*>(list_.Pop());
  if (!item) return 0;
  const uint8_t key = *item;
  delete item;
  return key;
}

void KeyQueue::Clear() {
  while (!list_.IsEmpty()) Pop();
}

void ResetPuzzle(Puzzle& pz, uint8_t size) {
  pz.size = size;
  pz.position.fill(0);
  for (int t = 1; t <= pz.Tiles(); ++t) pz.position[size_t(t)] = uint8_t(t);
  pz.level = -1;
  pz.turns = 0;
  pz.gameOver = false;
  pz.queue.Clear();
}

char TileLabel(int tile, int tiles) {
  if (tile < 1 || tile >= tiles) return 0;
  return tile <= 26 ? char('A' + tile - 1) : char('1' + tile - 27);
}

int TileFromKey(uint8_t key, int tiles) {
  int t = 0;
  if (key >= 'A' && key <= 'Z') t = key - 'A' + 1;
  if (key >= '1' && key <= '9') t = key - '1' + 27;
  return t < tiles ? t : 0;
}

int TileAt(const Puzzle& pz, int p) {
  for (int t = 1; t <= pz.Tiles(); ++t)
    if (pz.position[size_t(t)] == p) return t;
  return 0;
}

bool IsNextToBlank(const Puzzle& pz, int tile) {
  if (tile < 1 || tile >= pz.Tiles()) return false;
  const int s = pz.size, p = pz.position[size_t(tile)], b = pz.BlankPosition();
  return (p + 1 == b && (p + 1) % s != 1) ||  // left of the blank, same row
         (p - 1 == b && (p - 1) % s != 0) ||  // right of it
         p - s == b ||                        // below it
         p + s == b;                          // above it
}

bool QueueLineMove(Puzzle& pz, int& tile) {
  if (tile < 1 || tile >= pz.Tiles()) return false;
  const int p = pz.position[size_t(tile)], b = pz.BlankPosition();
  int step;
  if (pz.Row(p) == pz.Row(b)) {
    step = p < b ? 1 : -1;
  } else if (pz.Column(p) == pz.Column(b)) {
    step = p < b ? pz.size : -pz.size;
  } else {
    return false;
  }
  // Walk from the chosen tile towards the blank; the labels come out
  // nearest the blank first.
  std::string labels;
  while (pz.position[size_t(tile)] + step != b) {
    labels.insert(labels.begin(), TileLabel(tile, pz.Tiles()));
    tile = TileAt(pz, pz.position[size_t(tile)] + step);
  }
  for (char c : labels) pz.queue.Append(uint8_t(c));
  return true;
}

bool MoveTile(Puzzle& pz, uint8_t key, bool drawFrames) {
  if (pz.gameOver) return false;
  int t = TileFromKey(key, pz.Tiles());
  if (!IsNextToBlank(pz, t) && !QueueLineMove(pz, t)) {
    if (pz.view) pz.view->Refuse();
    return false;
  }
  std::swap(pz.position[size_t(t)], pz.position[size_t(pz.Blank())]);
  if (pz.view) {
    pz.view->DrawTile(pz.Blank(), drawFrames);
    pz.view->DrawTile(t, drawFrames);
    pz.view->EndMove();
  }
  return true;
}

int JumbleStep(Puzzle& pz, int exclude) {
  std::array<int, 4> candidates{};
  int count = 0;
  for (int t = 1; t <= pz.Tiles() && count < 4; ++t)
    if (t != exclude && IsNextToBlank(pz, t)) candidates[size_t(count++)] = t;
  const int t = candidates[size_t(pc::rt::Random(count))];
  MoveTile(pz, uint8_t(TileLabel(t, pz.Tiles())), !pz.textCaller);
  return t;
}

void Jumble(Puzzle& pz, int level) {
  const std::string text = "Jumbling level " + std::to_string(level) + " puzzle.";
  if (pz.view) pz.view->ShowMessage(true, text);
  const int steps = (level + 1) * 10;
  int prev = 0;
  for (int i = 1; i <= steps; ++i) {
    prev = JumbleStep(pz, prev);
    // A text caller's tiles moved without their frames: the first tile
    // moved brings a frame to where the blank was, the blank's last place
    // loses the one it was left with.
    if (pz.textCaller && pz.view) {
      if (i == 1) pz.view->DrawTile(prev, true);
      if (i == steps) pz.view->DrawTile(pz.Blank(), true);
    }
  }
}

bool IsSolved(const Puzzle& pz) {
  for (int t = 1; t <= pz.Tiles(); ++t)
    if (pz.position[size_t(t)] != t) return false;
  return true;
}

int32_t PuzzleScore(int16_t level, int16_t turns) {
  if (level >= 9) return turns;
  // As a 32-bit shift on the PC: the count taken modulo 32 (a level that
  // far below 0 comes only from a damaged file).
  const unsigned shift = unsigned(9 - level) & 31u;
  return int32_t(uint32_t(int32_t(turns)) << shift);
}

}  // namespace tilewick

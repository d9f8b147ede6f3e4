// The sliding puzzle: a square board of 4 x 4, 5 x 5 or 6 x 6 positions
// with one blank, the labels the caller types, which tiles may slide,
// line moves, the jumble, the solved test and the score of a solved
// puzzle. It draws nothing itself: each tile that changes place is handed
// to the puzzle's view.
#pragma once
#include <array>
#include <cstdint>
#include <string_view>

#include "doorkit/startup/ptrlist.h"

namespace tilewick {

inline constexpr int kMaxSize = 6;
inline constexpr int kMaxTiles = kMaxSize * kMaxSize;

// Labels still to be played, first in, first out: a PtrList of one-byte
// blocks, which the queue owns.
class KeyQueue {
 public:
  KeyQueue() = default;
  KeyQueue(const KeyQueue&) = delete;
  KeyQueue& operator=(const KeyQueue&) = delete;
  ~KeyQueue() { Clear(); }

  bool IsEmpty() const { return list_.IsEmpty(); }
  uint16_t Count() const { return list_.Count(); }
  void Append(uint8_t key) { list_.Append(new uint8_t(key)); }
  // The oldest key; 0 when empty.
  uint8_t Pop();
  void Clear();

 private:
  door::PtrList list_;
};

// What the board asks of the screen.
class TileView {
 public:
  virtual ~TileView() = default;
  virtual void DrawTile(int tile, bool drawFrames) = 0;
  // After the two tiles of a move are drawn (RIP_END_SCENE for a RIP caller).
  virtual void EndMove() = 0;
  // A move that cannot be made.
  virtual void Refuse() = 0;
  virtual void ShowMessage(bool toRip, std::string_view text) = 0;
};

struct Puzzle {
  uint8_t size = 4;
  // Indexed by tile (entry 0 is not a tile): the position of each tile.
  std::array<uint8_t, kMaxTiles + 1> position{};
  int16_t level = -1;  // the jumble level, -1 until chosen
  int16_t turns = 0;
  bool gameOver = false;
  // A remote caller without RIPscrip: jumble moves draw no frames.
  bool textCaller = false;
  KeyQueue queue;
  TileView* view = nullptr;

  int Tiles() const { return size * size; }
  int Blank() const { return Tiles(); }
  int BlankPosition() const { return position[size_t(Blank())]; }
  int Row(int p) const { return (p - 1) / size + 1; }
  int Column(int p) const { return (p - 1) % size + 1; }
};

// A solved board of `size`, level -1, no turns, an empty queue, not over.
void ResetPuzzle(Puzzle& pz, uint8_t size);

// "A".."Z" for tiles 1..26, "1".."9" for 27..35; 0 for the blank (tile
// `tiles`) and anything off the board.
char TileLabel(int tile, int tiles);
// The tile a key names: 1..tiles-1, or 0 (the blank, beyond the board, or
// no label at all).
int TileFromKey(uint8_t key, int tiles);
// The tile at position p, 0 if none.
int TileAt(const Puzzle& pz, int p);
bool IsNextToBlank(const Puzzle& pz, int tile);
// A tile in the blank's row or column: the labels of the tiles from the
// one after the tile next to the blank up to `tile` go on the key queue
// and `tile` becomes the one next to the blank. False (nothing queued)
// for a tile off the blank's lines.
bool QueueLineMove(Puzzle& pz, int& tile);
// One move requested by a label; false (with a refusal) when it cannot be
// made, false silently once the game is over.
bool MoveTile(Puzzle& pz, uint8_t key, bool drawFrames);
// Moves a random tile next to the blank other than `exclude`; the tile.
int JumbleStep(Puzzle& pz, int exclude);
// (level + 1) x 10 jumble steps, none undoing the one before.
void Jumble(Puzzle& pz, int level);
bool IsSolved(const Puzzle& pz);
// turns x 2^(9 - level); smaller is better.
int32_t PuzzleScore(int16_t level, int16_t turns);

}  // namespace tilewick

// The state of a tilewick run and the decisions of its input loop that
// need no screen: the size text, the tile geometry on both screens, where
// an arrow key or a RIP mouse report points, and the high-score entry's
// fields.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "doorkit/files/hiscore.h"
#include "games/common/game_screen.h"
#include "games/tilewick/board.h"

namespace tilewick {

inline constexpr std::string_view kGameName = "Kestrune Tilewick";
inline constexpr std::string_view kVersion = "v1.00";
inline constexpr std::string_view kHiScoreFile = "TWICK.HSC";
inline constexpr uint8_t kHiScoreTables = 3;  // one per size: table = size - 3

// Command keys (every command is a control key: letters and digits name
// tiles).
inline constexpr uint8_t kKeyAbout = 1;         // Ctrl-A
inline constexpr uint8_t kKeyMouseReport = 11;  // Ctrl-K, sent by a tile's RIP mouse field
inline constexpr uint8_t kKeyNew = 14;          // Ctrl-N
inline constexpr uint8_t kKeyTurns = 20;        // Ctrl-T
inline constexpr uint8_t kKeyRedraw = 23;       // Ctrl-W
inline constexpr uint8_t kKeyScores = 26;       // Ctrl-Z
inline constexpr uint8_t kKeyEsc = 27;

// Everything global to the program.
struct GameState {
  Puzzle puzzle;
  // The tile button style is the last RIP button style sent.
  bool tileStyleCurrent = false;
  games::BoardClient client;
  door::HiScore hiScore;
};

GameState& Game();
// Program start: a fresh state.
void ResetGame();

// "4x4 " for size 4: the start of the turns title and the score title.
std::string SizeText(int size);

// ---- RIP geometry (row r, column c, 1-based) ----
inline int TileButtonX(const games::BoardClient& b, int c) { return b.x0 + 3 + 75 * (c - 1); }
inline int TileButtonY(const games::BoardClient& b, int r) { return b.y0 + 3 + 40 * (r - 1); }
inline int CellX(const games::BoardClient& b, int c) { return b.x0 + 75 * (c - 1); }
inline int CellY(const games::BoardClient& b, int r) { return b.y0 + 40 * (r - 1); }

// ---- text geometry: a 7 x 3 box per tile, the label in its middle ----
inline constexpr int BoxColumn(int c) { return 15 + 7 * (c - 1); }
inline constexpr int BoxRow(int r) { return 4 + 3 * (r - 1); }

// The character a position's RIP mouse field reports after its Ctrl-K.
inline constexpr char MouseFieldChar(int p) { return char(47 + p); }

// The position of the tile that an arrow step (games::CursorKeyStep) moves
// into the blank: the tile on the far side of the blank from the way it
// goes. 0 when the blank is at that edge of the board.
int SlideTarget(const Puzzle& pz, games::Step step);

// A target position brought onto the board as the input loop does:
// (N + target - 1) mod N + 1, with the remainder's sign that of the
// dividend (so positions far below 1 fall off the board).
int WrapTarget(int target, int tiles);

// The score fields of a high-score entry: the jumble level and the turns,
// signed 16-bit at offsets 32 and 34.
void SetEntryScore(door::HiScoreEntry& e, int16_t level, int16_t turns);
int16_t EntryLevel(const door::HiScoreEntry& e);
int16_t EntryTurns(const door::HiScoreEntry& e);
// A new entry beats a listed one when its PuzzleScore is smaller.
bool BetterScore(const door::HiScoreEntry& candidate, const door::HiScoreEntry& existing);
// The game's columns of a list line: three blanks, the level in 5, two
// blanks, the turns in 5.
std::string ScoreColumns(const door::HiScoreEntry& e);

}  // namespace tilewick

// The state of an orbflip run and the decisions of the turn loop that need
// no screen: the cursor's wrap-around, the key table of GetPlayerMove, typed
// coordinates, the RIP mouse report and the local click.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <string_view>

#include "doorkit/files/hiscore.h"
#include "games/common/choices.h"
#include "games/common/game_screen.h"
#include "games/orbflip/engine.h"

namespace orbflip {

inline constexpr std::string_view kGameName = "Kestrune Orbflip";
inline constexpr std::string_view kVersion = "v1.01";
inline constexpr std::string_view kHiScoreFile = "ORBFLIP.HSC";
inline constexpr uint8_t kHiScoreTables = 3;
using games::kLevelNames;

inline constexpr uint8_t kKeyEsc = 27;
using games::kKeyEnter;
inline constexpr uint8_t kKeyMouseReport = 11;  // Ctrl-K, sent by the board's RIP mouse field
using games::kKeyRedraw;

// A square by column and row; -1 = not chosen yet.
struct Selection {
  int16_t x = -1;
  int16_t y = -1;
  bool Complete() const { return x >= 0 && y >= 0; }
  void Clear() { x = y = -1; }
  friend bool operator==(const Selection&, const Selection&) = default;
};

struct Cursor {
  uint16_t x = 0;
  uint16_t y = 0;
  friend bool operator==(const Cursor&, const Cursor&) = default;
};

// Everything global to the program.
struct GameState {
  uint8_t skill = 1;  // 1 Novice, 2 Intermediate, 3 Expert
  uint8_t depth = 2;  // skill + 1
  Board board{};
  MoveMap hints{};  // the caller's legal moves as last drawn
  bool hinting = false;
  bool gameOver = false;
  uint8_t lastCommand = 0;
  Selection selection;
  Cursor cursor{3, 5};
  Cursor previousCursor{0, 0};  // where the frame was last drawn; (0, 0) = nowhere
  bool cursorShown = false;
  door::HiScore hiScore;
  // The board's client rectangle on the RIP screen.
  int16_t x0 = 142, y0 = 67, width = 302, height = 206;
};

GameState& Game();
// Program start: a fresh state.
void ResetGame();

// ---- RIP geometry ----
inline int SquareLeft(const GameState& g, int x) { return g.x0 - 1 + 38 * (x - 1); }
inline int SquareTop(const GameState& g, int y) { return g.y0 - 1 + 26 * (y - 1); }
inline int ScoreX(const GameState& g) { return g.x0 - 60; }
inline int ScoreY1(const GameState& g) { return g.y0 + (g.height - 140) / 2; }
inline int ScoreY2(const GameState& g) { return ScoreY1(g) + 80; }

// ---- text geometry (1-based columns and rows) ----
inline constexpr int SquareColumn(int x) { return 15 + 5 * (x - 1); }
inline constexpr int SquareRow(int y) { return 5 + 2 * (y - 1); }

// The cursor moved by (dx, dy) with wrap-around: leaving a row at one end
// enters the next (or previous) row at the other; leaving a column enters
// the next (or previous) column, both wrapping 8 <-> 1.
Cursor WrapCursor(Cursor c, int dx, int dy);

// What a key of GetPlayerMove stands for.
enum class Command {
  kNothing,      // 0: a local click already handled
  kAbout,        // A
  kHelp,         // H
  kHints,        // I
  kNew,          // N
  kRedraw,       // Ctrl-W
  kScores,       // S
  kUp,           // 200 or Ctrl-E
  kDown,         // 208 or Ctrl-X
  kLeft,         // 203 or Ctrl-S
  kRight,        // 205 or Ctrl-D
  kEnter,        // 13
  kEscape,       // ESC and Q
  kMouseReport,  // Ctrl-K
  kCoordinate,   // anything else: a typed digit (or a key that clears)
};
Command CommandFor(uint8_t key);

// A typed key of the coordinate kind: row first, then column, each 1..8;
// anything else clears the selection.
void TypeCoordinate(Selection& s, uint8_t key);

// A selection with a coordinate outside 1..8 is cleared.
void Validate(Selection& s);

// The RIP mouse report after its Ctrl-K: four digits of x, ':', four digits
// of y, read one by one from `next`. The square relative to the board's
// origin, or a cleared selection at the first character out of place
// (reading stops there). Not validated.
Selection ParseMouseReport(const std::function<uint8_t()>& next, int x0, int y0);

// The square under a local click at text column c, row r (not validated).
Selection SquareAtCell(int column, int row);

}  // namespace orbflip

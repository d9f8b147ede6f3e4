// The state of a gridbane run and the decisions of its screen and turn loop
// that need no screen: the level's geometry, the look of a cell on both
// screens, the key table, the cursor's wrap-around and the cell under a
// pointer.
#pragma once
#include <array>
#include <cstdint>
#include <string_view>

#include "doorkit/files/hiscore.h"
#include "doorkit/startup/timers.h"
#include "games/common/game_screen.h"
#include "games/gridbane/minefield.h"

namespace gridbane {

inline constexpr std::string_view kGameName = "Kestrune Gridbane";
inline constexpr std::string_view kVersion = "v1.00";
inline constexpr std::string_view kHiScoreFile = "GBANE.HSC";
inline constexpr uint8_t kHiScoreTables = 3;
inline constexpr size_t kTimeOffset = 0;  // in the entry's game data (byte 32 of the entry)

inline constexpr uint8_t kKeyEsc = 27;
inline constexpr uint8_t kKeySpace = ' ';
inline constexpr uint8_t kKeyPointerMark = 10;     // Ctrl-J: the space-bar button's report
inline constexpr uint8_t kKeyPointerUncover = 11;  // Ctrl-K: the grid's mouse field
using games::kKeyEnter;
using games::kKeyRedraw;

// A cell by column and row, 0-based; -1 = none.
struct Selection {
  int16_t c = -1;
  int16_t r = -1;
  bool Complete() const { return c >= 0 && r >= 0; }
  void Clear() { c = r = -1; }
  friend bool operator==(const Selection&, const Selection&) = default;
};

struct Cursor {
  int16_t c = 0;
  int16_t r = 0;
  friend bool operator==(const Cursor&, const Cursor&) = default;
};
inline constexpr Cursor kNowhere{-1, -1};

// Per level: RIP pixels per cell, the dialog's extra margin, the text
// position of cell (0, 0), and the side buttons' height and gap.
struct Geometry {
  int cw, ch, margin;
  int textColumn, textRow;
  int buttonHeight, buttonGap;
};
inline constexpr std::array<Geometry, 3> kGeometry{{
    {25, 15, 20, 28, 8, 10, 11},
    {25, 15, 20, 23, 4, 15, 19},
    {14, 12, 15, 15, 4, 15, 19},
}};

// Mines left never shown yet: the next UpdateMinesLeft draws.
inline constexpr int16_t kNeverShown = INT16_MIN;

// Everything global to the program.
struct GameState {
  Minefield field;
  Geometry geo = kGeometry[0];
  Cursor cursor;
  Cursor previousCursor = kNowhere;  // where the highlight is
  bool cursorShown = false;
  Selection selection;
  uint8_t styleCache = 0;  // cell button style last sent, 0 = none
  uint8_t clipboardClass = kNoClass;
  int16_t minesShown = kNeverShown;
  int16_t mX = 0, mY = 0;  // the RIP mines counter
  games::BoardClient client{194, 111, 198, 118};
  door::Countdown clock;  // the game's stopwatch
  uint8_t lastCommand = 0;
  door::HiScore hiScore;
};

GameState& Game();
// Program start: a fresh state.
void ResetGame();

// ---- RIP geometry ----
// The uninset top-left corner of a cell.
inline int CellX(const GameState& g, int c) { return g.client.x0 - 1 + c * g.geo.cw; }
inline int CellY(const GameState& g, int r) { return g.client.y0 - 1 + r * g.geo.ch; }
// The dialog's size for a level's grid.
int DialogWidth(const Geometry& geo, const Level& l);
int DialogHeight(const Geometry& geo, const Level& l);

// The cell under a RIP pointer; outside the client's left or top edge is
// no cell (-1). Not validated against the grid's size.
Selection CellAtPixel(const GameState& g, int px, int py);

// ---- a cell's look ----
struct TextLook {
  uint8_t ch, attr;
};
TextLook CellText(uint8_t value);

// Cell button styles 1-4: covered and marked; uncovered; exploded; shown
// mine and wrong mark.
uint8_t CellStyle(uint8_t value);
// The style's button size and the inset of its button in the cell.
int StyleWidth(uint8_t style, const Geometry& geo);
int StyleHeight(uint8_t style, const Geometry& geo);
int StyleInset(uint8_t style);
// RipButtonStyle's parameters after width and height.
const std::array<int, 13>& StyleParameters(uint8_t style);
// The RIP button text of a cell: empty for a covered cell, else "<>" and
// its character ('*' for a shown wrong mark).
std::string CellLabel(uint8_t value);

// ---- keys ----
enum class Command {
  kNothing,         // 0: a local click already handled
  kAbout,           // A
  kHelp,            // H
  kNew,             // N
  kRedraw,          // Ctrl-W
  kScores,          // S
  kCursor,          // the cursor keys (games::CursorKeyStep)
  kRowStart,        // Home 199
  kRowEnd,          // End 207
  kColumnStart,     // PgUp 201
  kColumnEnd,       // PgDn 209
  kUncover,         // ENTER
  kMark,            // SPACE
  kEscape,          // ESC and Q
  kPointerMark,     // Ctrl-J
  kPointerUncover,  // Ctrl-K
  kOther,           // nothing
};
Command CommandFor(uint8_t key);
// The keys that pause the game clock while they are handled.
bool PausesClock(Command c);

// The cursor moved by (dx, dy), each axis wrapping by itself.
Cursor WrapCursor(Cursor at, int dx, int dy, int columns, int rows);

// A selection outside the grid is cleared.
void Validate(Selection& s, const Minefield& f);

}  // namespace gridbane

// The rules of gridbane: the minefield and its cells, the three levels,
// mine placement, neighbour counts, uncovering with the clearing of empty
// regions, marks, clearing around a number, the loss and the win. Nothing
// here draws: every change goes to a MinefieldView.
#pragma once
#include <array>
#include <cstdint>
#include <string_view>

namespace gridbane {

// Cell values.
inline constexpr uint8_t kCovered = 255;         // covered, no mine
inline constexpr uint8_t kCoveredMine = 254;     // covered, mine
inline constexpr uint8_t kMarkedMine = 253;      // marked, mine
inline constexpr uint8_t kWrongMark = 252;       // marked, no mine
inline constexpr uint8_t kExploded = 251;        // the mine that went off
inline constexpr uint8_t kShownMine = 250;       // an unmarked mine, shown after the loss
inline constexpr uint8_t kShownWrongMark = 249;  // a wrong mark, shown after the loss

// Which cells look alike: covered and marked cells form one class each,
// every other value is its own.
uint8_t CellClass(uint8_t value);
inline constexpr uint8_t kClassCovered = kCovered;
inline constexpr uint8_t kClassMarked = kMarkedMine;
inline constexpr uint8_t kNoClass = 10;  // the clipboard holds no cell

struct Level {
  std::string_view name;
  int columns, rows, mines;
};
inline constexpr std::array<Level, 3> kLevels{{
    {"Novice", 8, 8, 10},
    {"Intermediate", 16, 16, 40},
    {"Expert", 32, 16, 99},
}};

// Stored column by column, 36 bytes a column, 32 columns.
inline constexpr int kColumnStride = 36;
inline constexpr int kMaxColumns = 32;
using Grid = std::array<uint8_t, kColumnStride * kMaxColumns>;
inline constexpr int CellIndex(int c, int r) { return kColumnStride * c + r; }

// Where the rules' effects show. Modes of DrawCell: 0 fresh, 1 normal, 2
// copy preferred.
class MinefieldView {
 public:
  virtual ~MinefieldView() = default;
  virtual void DrawCell(int c, int r, int mode) = 0;
  virtual void ShowMessage(std::string_view text) = 0;
  virtual void Beep() = 0;
  // "$PHASER$" (RIPscrip 1.53) or "$MUSIC$" for a RIP caller.
  virtual void ExplosionSound() = 0;
  // "$ALARM$" for a RIP caller of 1.53, otherwise five beeps.
  virtual void LossSound() = 0;
  virtual void Flush() = 0;
};

struct Minefield {
  uint8_t level = 1;  // 1..3
  int columns = 8, rows = 8;
  Grid grid{};
  int16_t minesLeft = 0;
  bool markMode = false;  // the next action marks or unmarks
  bool gameOver = false;

  uint8_t& At(int c, int r) { return grid[size_t(CellIndex(c, r))]; }
  uint8_t At(int c, int r) const { return grid[size_t(CellIndex(c, r))]; }
  bool Inside(int c, int r) const { return c >= 0 && c < columns && r >= 0 && r < rows; }
  const Level& Info() const { return kLevels[size_t(level - 1)]; }
};

// The grid of `level` all covered, its mines placed at random (no cell is
// kept safe for the first action), mines left set.
void PlaceMines(Minefield& f, uint8_t level);
// Mines (253, 254) in the 3 x 3 block around (c, r), itself included.
int CountMines(const Minefield& f, int c, int r);
// Marks (252, 253) on the eight neighbours.
int CountMarks(const Minefield& f, int c, int r);
// One action on a cell; `explicitAction` for the caller's own, false for
// an action of a clearing. Mark mode ends with the action.
void PlayCell(Minefield& f, MinefieldView& v, int c, int r, bool explicitAction);
// Every in-grid neighbour of (c, r) played as part of a clearing, row by
// row, cleared regions followed at once.
void ClearAround(Minefield& f, MinefieldView& v, int c, int r);
// The loss: the mine goes off and every unmarked mine and wrong mark shows.
void Explode(Minefield& f, MinefieldView& v, int c, int r);
// Every mine marked, every other cell uncovered, no mine left over.
bool IsWon(const Minefield& f);

}  // namespace gridbane

// The text screen as the video hardware holds it: the 80×25 page of
// (character, attribute) cells in video memory and the CRT controller's
// cursor. Direct video writes land here; the video BIOS works on it too.
#pragma once
#include <array>
#include <cstdint>
#include <string>

namespace pc::bios {

inline constexpr int kColumns = 80;
inline constexpr int kRows = 25;

struct Cell {
  uint8_t ch = ' ';
  uint8_t attr = 0x07;
  friend constexpr bool operator==(Cell, Cell) = default;
};

// Video modes of the text screen.
enum VideoMode : uint8_t { kMode80x25Mono = 2, kMode80x25Colour = 3, kModeMonochrome = 7 };

class Screen {
 public:
  Screen();

  // Cells by 0-based row and column. Reads outside the page give a blank;
  // writes outside it are dropped (they would miss the visible page).
  Cell At(int row, int col) const;
  void Put(int row, int col, Cell c);
  // Every cell to (blank, attr).
  void Fill(uint8_t attr);
  // Moves the rectangle's rows up (lines > 0) or down (lines < 0); the rows
  // that come free are blanks in `attr`. |lines| >= the height clears it.
  void Scroll(int top, int left, int bottom, int right, int lines, uint8_t attr);

  // The hardware cursor. The row and column are kept as set, even off the
  // page, as the BIOS data area keeps them.
  uint8_t cursorRow() const { return row_; }
  uint8_t cursorCol() const { return col_; }
  void SetCursor(uint8_t row, uint8_t col);
  // Cursor shape: start and end scan lines; bit 5 of the start hides it.
  uint8_t cursorStart() const { return start_; }
  uint8_t cursorEnd() const { return end_; }
  void SetCursorShape(uint8_t start, uint8_t end);
  bool CursorHidden() const { return (start_ & 0x20) != 0; }

  uint8_t mode() const { return mode_; }
  void SetMode(uint8_t mode) {
    mode_ = mode;
    Touch();
  }
  bool Monochrome() const { return mode_ == kModeMonochrome; }

  // The speaker's bell, rung by a teletype BEL: a count a terminal watches.
  void Bell() { ++bells_; }
  uint64_t bells() const { return bells_; }

  // Grows on every change of cells, cursor, shape or mode, so that a viewer
  // redraws only when something changed.
  uint64_t generation() const { return generation_; }

  // For tests and dumps: `len` characters of a row from `col` (CP437 bytes),
  // and the whole page as 25 lines of 80 characters.
  std::string Text(int row, int col = 0, int len = kColumns) const;
  std::string Dump() const;

 private:
  void Touch() { ++generation_; }
  std::array<Cell, kColumns * kRows> cells_;
  uint8_t row_ = 0, col_ = 0;
  uint8_t start_ = 6, end_ = 7;
  uint8_t mode_ = kMode80x25Colour;
  uint64_t bells_ = 0;
  uint64_t generation_ = 1;
};

}  // namespace pc::bios

/*
 * Holds the page as one row-major array and bumps the generation through Touch() when a call
 * alters cells or cursor. Put, SetCursor and SetCursorShape return early if the value is already
 * there, so repeating a write causes no redraw. Fill and Scroll count as a change even when the
 * page ends up the same.
 */
#include "pc/bios/screen.h"

#include <algorithm>

namespace pc::bios {

Screen::Screen() { cells_.fill(Cell{}); }

Cell Screen::At(int row, int col) const {
  if (row < 0 || row >= kRows || col < 0 || col >= kColumns) return Cell{};
  return cells_[size_t(row * kColumns + col)];
}

void Screen::Put(int row, int col, Cell c) {
  if (row < 0 || row >= kRows || col < 0 || col >= kColumns) return;
  Cell& dst = cells_[size_t(row * kColumns + col)];
  if (dst == c) return;
  dst = c;
  Touch();
}

void Screen::Fill(uint8_t attr) {
  cells_.fill(Cell{' ', attr});
  Touch();
}

void Screen::Scroll(int top, int left, int bottom, int right, int lines, uint8_t attr) {
  top = std::max(top, 0);
  left = std::max(left, 0);
  bottom = std::min(bottom, kRows - 1);
  right = std::min(right, kColumns - 1);
  if (top > bottom || left > right) return;
  int height = bottom - top + 1;
  int n = lines < 0 ? -lines : lines;
  // Zero or too many lines become the full height, so no row finds a source inside the window:
  // rows 5 to 9 with 7 lines give n = 5, and all five turn blank.
  if (n == 0 || n >= height) n = height;
  const Cell blank{' ', attr};
  if (lines >= 0) {
    for (int r = top; r <= bottom; ++r)
      for (int c = left; c <= right; ++c)
        cells_[size_t(r * kColumns + c)] = r + n <= bottom ? cells_[size_t((r + n) * kColumns + c)] : blank;
  } else {
    // The copy is done in place, so moving down starts at the bottom; from the top, rows would be
    // overwritten before they were read.
    for (int r = bottom; r >= top; --r)
      for (int c = left; c <= right; ++c)
        cells_[size_t(r * kColumns + c)] = r - n >= top ? cells_[size_t((r - n) * kColumns + c)] : blank;
  }
  Touch();
}

void Screen::SetCursor(uint8_t row, uint8_t col) {
  if (row == row_ && col == col_) return;
  row_ = row;
  col_ = col;
  Touch();
}

void Screen::SetCursorShape(uint8_t start, uint8_t end) {
  if (start == start_ && end == end_) return;
  start_ = start;
  end_ = end;
  Touch();
}

std::string Screen::Text(int row, int col, int len) const {
  std::string s;
  for (int c = col; c < col + len && c < kColumns; ++c) s.push_back(char(At(row, c).ch));
  return s;
}

std::string Screen::Dump() const {
  std::string s;
  for (int r = 0; r < kRows; ++r) {
    s += Text(r);
    s.push_back('\n');
  }
  return s;
}

}  // namespace pc::bios

// Boards written as eight rows, y = 1 at the top, one character per column
// x = 1..8: 'W' the caller (white), 'B' the computer (black), '.' empty.
#pragma once
#include <array>
#include <string>

#include "games/orbflip/engine.h"

namespace orbflip::testing {

inline Board FromRows(const std::array<const char*, 8>& rows) {
  Board b{};
  for (int y = 1; y <= 8; ++y) {
    for (int x = 1; x <= 8; ++x) {
      const char c = rows[y - 1][x - 1];
      b[SquareIndex(x, y)] = c == 'W' ? kCaller : c == 'B' ? kComputer : kEmpty;
    }
  }
  return b;
}

inline std::string ToRows(const Board& b) {
  std::string s;
  for (int y = 1; y <= 8; ++y) {
    for (int x = 1; x <= 8; ++x) {
      const Side v = b[SquareIndex(x, y)];
      s += v == kCaller ? 'W' : v == kComputer ? 'B' : v == kEmpty ? '.' : '?';
    }
    s += '\n';
  }
  return s;
}

inline Board Opening() {
  return FromRows({"........", "........", "........", "...WB...", "...BW...", "........", "........", "........"});
}

}  // namespace orbflip::testing

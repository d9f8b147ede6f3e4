#include "games/orbflip/game.h"

namespace orbflip {

namespace {
GameState g;

// 0 -> 8 and 9 -> 1; the carry says which way the other coordinate moves.
int Wrap(int v, int& carry) {
  carry = 0;
  if (v < 1) {
    carry = -1;
    return 8;
  }
  if (v > 8) {
    carry = +1;
    return 1;
  }
  return v;
}
}  // namespace

GameState& Game() { return g; }
void ResetGame() { g = GameState{}; }

Cursor WrapCursor(Cursor c, int dx, int dy) {
  int x = c.x, y = c.y, carry = 0;
  if (dx != 0) {
    x = Wrap(x + dx, carry);
    if (carry != 0) y = Wrap(y + carry, carry);
  }
  if (dy != 0) {
    y = Wrap(y + dy, carry);
    if (carry != 0) x = Wrap(x + carry, carry);
  }
  return Cursor{uint16_t(x), uint16_t(y)};
}

Command CommandFor(uint8_t key) {
  switch (key) {
    case 0: return Command::kNothing;
    case 'A': return Command::kAbout;
    case 'H': return Command::kHelp;
    case 'I': return Command::kHints;
    case 'N': return Command::kNew;
    case kKeyRedraw: return Command::kRedraw;
    case 'S': return Command::kScores;
    case 200: case 5: return Command::kUp;
    case 208: case 24: return Command::kDown;
    case 203: case 19: return Command::kLeft;
    case 205: case 4: return Command::kRight;
    case kKeyEnter: return Command::kEnter;
    case kKeyEsc: case 'Q': return Command::kEscape;
    case kKeyMouseReport: return Command::kMouseReport;
    default: return Command::kCoordinate;
  }
}

void TypeCoordinate(Selection& s, uint8_t key) {
  const int d = int(key) - '0';
  if (d < 1 || d > 8) {
    s.Clear();
  } else if (s.y == -1) {
    s.y = int16_t(d);
  } else {
    s.x = int16_t(d);
  }
}

void Validate(Selection& s) {
  if (s.x < 1 || s.x > 8 || s.y < 1 || s.y > 8) s.Clear();
}

Selection ParseMouseReport(const std::function<uint8_t()>& next, int x0, int y0) {
  Selection s;
  auto number = [&](int& value) {
    value = 0;
    for (int i = 0; i < 4; ++i) {
      const uint8_t c = next();
      if (c < '0' || c > '9') return false;
      value = value * 10 + (c - '0');
    }
    return true;
  };
  int px = 0, py = 0;
  if (!number(px)) return Selection{};
  s.x = int16_t((px - x0) / 38 + 1);
  if (next() != ':') return Selection{};
  if (!number(py)) return Selection{};
  s.y = int16_t((py - y0) / 26 + 1);
  return s;
}

Selection SquareAtCell(int column, int row) {
  // C++ division truncates towards zero, as the board's formula wants.
  return Selection{int16_t((column - 14) / 5 + 1), int16_t((row - 4) / 2 + 1)};
}

}  // namespace orbflip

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
  if (const auto step = games::CursorKeyStep(key)) {
    if (step->dy < 0) return Command::kUp;
    if (step->dy > 0) return Command::kDown;
    return step->dx < 0 ? Command::kLeft : Command::kRight;
  }
  switch (key) {
    case 0:
      return Command::kNothing;
    case 'A':
      return Command::kAbout;
    case 'H':
      return Command::kHelp;
    case 'I':
      return Command::kHints;
    case 'N':
      return Command::kNew;
    case kKeyRedraw:
      return Command::kRedraw;
    case 'S':
      return Command::kScores;
    case kKeyEnter:
      return Command::kEnter;
    case kKeyEsc:
    case 'Q':
      return Command::kEscape;
    case kKeyMouseReport:
      return Command::kMouseReport;
    default:
      return Command::kCoordinate;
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
  const auto p = games::ReadPointerReport(next);
  if (!p) return Selection{};
  return Selection{int16_t((p->x - x0) / 38 + 1), int16_t((p->y - y0) / 26 + 1)};
}

Selection SquareAtCell(int column, int row) {
  // C++ division truncates towards zero, as the board's formula wants.
  return Selection{int16_t((column - 14) / 5 + 1), int16_t((row - 4) / 2 + 1)};
}

}  // namespace orbflip

#include "games/gridbane/game.h"

#include <string>

#include "games/common/game_screen.h"

namespace gridbane {

namespace {
GameState g;

using games::Attr;

// Floor division, so that a pointer left of or above the client is no cell.
int FloorDiv(int a, int b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }
}  // namespace

GameState& Game() { return g; }
void ResetGame() { g = GameState{}; }

int DialogWidth(const Geometry& geo, const Level& l) { return geo.cw * l.columns + 2 * geo.margin + 48 + 5 + 100; }
int DialogHeight(const Geometry& geo, const Level& l) { return geo.ch * l.rows + 62 + 5; }

Selection CellAtPixel(const GameState& s, int px, int py) {
  const int c = FloorDiv(px - s.client.x0, s.geo.cw), r = FloorDiv(py - s.client.y0, s.geo.ch);
  if (c < 0 || r < 0) return Selection{};
  return Selection{int16_t(c), int16_t(r)};
}

TextLook CellText(uint8_t value) {
  // Foregrounds of the numbers 1..8 on black.
  static constexpr uint8_t kNumberColours[9] = {7, 5, 10, 12, 9, 4, 2, 13, 6};
  switch (value) {
    case kCovered:
    case kCoveredMine:
      return {250, Attr(1, 3)};
    case kMarkedMine:
    case kWrongMark:
      return {4, Attr(4, 3)};
    case kExploded:
      return {'*', Attr(9, 4)};
    case kShownMine:
      return {'*', Attr(12, 0)};
    case kShownWrongMark:
      return {'X', Attr(12, 0)};
    default:
      if (value == 0) return {' ', Attr(7, 0)};
      if (value <= 8) return {uint8_t('0' + value), Attr(kNumberColours[value], 0)};
      return {' ', Attr(7, 0)};
  }
}

uint8_t CellStyle(uint8_t value) {
  if (value <= 8) return 2;
  if (value == kExploded) return 3;
  if (value == kShownMine || value == kShownWrongMark) return 4;
  return 1;
}

int StyleWidth(uint8_t style, const Geometry& geo) {
  return style == 1 ? geo.cw - 4 : style == 3 ? geo.cw : geo.cw - 2;
}
int StyleHeight(uint8_t style, const Geometry& geo) {
  return style == 1 ? geo.ch - 4 : style == 3 ? geo.ch : geo.ch - 2;
}
int StyleInset(uint8_t style) { return style == 1 ? 2 : style == 3 ? 0 : 1; }

const std::array<int, 13>& StyleParameters(uint8_t style) {
  static constexpr std::array<std::array<int, 13>, 4> kStyles{{
      {2, 8960, 2, 4, 15, 11, 1, 3, 0, 0, 0, 3, 0},
      {2, 8960, 1, 14, 10, 7, 7, 1, 0, 0, 0, 7, 0},
      {2, 8448, 0, 9, 15, 15, 15, 4, 0, 0, 0, 3, 0},
      {2, 8960, 1, 12, 10, 7, 7, 1, 0, 0, 0, 7, 0},
  }};
  return kStyles[size_t(style - 1)];
}

std::string CellLabel(uint8_t value) {
  if (value == kCovered || value == kCoveredMine) return "";
  const uint8_t ch = value == kShownWrongMark ? uint8_t('*') : CellText(value).ch;
  return "<>" + std::string(1, char(ch));
}

Command CommandFor(uint8_t key) {
  if (games::CursorKeyStep(key)) return Command::kCursor;
  switch (key) {
    case 0:
      return Command::kNothing;
    case 'A':
      return Command::kAbout;
    case 'H':
      return Command::kHelp;
    case 'N':
      return Command::kNew;
    case kKeyRedraw:
      return Command::kRedraw;
    case 'S':
      return Command::kScores;
    case 199:
      return Command::kRowStart;
    case 207:
      return Command::kRowEnd;
    case 201:
      return Command::kColumnStart;
    case 209:
      return Command::kColumnEnd;
    case kKeyEnter:
      return Command::kUncover;
    case kKeySpace:
      return Command::kMark;
    case kKeyEsc:
    case 'Q':
      return Command::kEscape;
    case kKeyPointerMark:
      return Command::kPointerMark;
    case kKeyPointerUncover:
      return Command::kPointerUncover;
    default:
      return Command::kOther;
  }
}

bool PausesClock(Command c) {
  return c == Command::kRedraw || c == Command::kEscape || c == Command::kAbout || c == Command::kHelp ||
         c == Command::kNew || c == Command::kScores;
}

Cursor WrapCursor(Cursor at, int dx, int dy, int columns, int rows) {
  return Cursor{int16_t((at.c + dx + columns) % columns), int16_t((at.r + dy + rows) % rows)};
}

void Validate(Selection& s, const Minefield& f) {
  if (!f.Inside(s.c, s.r)) s.Clear();
}

}  // namespace gridbane

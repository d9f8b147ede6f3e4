#include "games/gridbane/screen.h"

#include <string>

#include "doorkit/comm/terminal.h"
#include "doorkit/rip/dialogs.h"
#include "doorkit/rip/localcon.h"
#include "doorkit/rip/ripwriter.h"
#include "doorkit/rip/textvars.h"
#include "doorkit/startup/callinfo.h"
#include "doorkit/startup/status.h"
#include "doorkit/startup/timers.h"
#include "games/common/game_screen.h"
#include "games/common/scores.h"
#include "pc/bios/video.h"
#include "pc/runtime/console.h"

namespace gridbane {

namespace {

using games::Attr;
using games::PutText;
using Guarded = games::VideoHooksToggled;

bool Rip() { return door::CallInfo().ripActive; }

void DrawCellText(int c, int r) {
  const GameState& g = Game();
  const TextLook look = CellText(g.field.At(c, r));
  Guarded guard;
  PutText(g.geo.textColumn + c, g.geo.textRow + r, look.attr, std::string(1, char(look.ch)));
}

// The first other cell of the same class, row by row.
bool FindSource(const GameState& g, int c, int r, int& sc, int& sr) {
  const uint8_t cls = CellClass(g.field.At(c, r));
  for (int row = 0; row < g.field.rows; ++row)
    for (int col = 0; col < g.field.columns; ++col)
      if ((col != c || row != r) && CellClass(g.field.At(col, row)) == cls) {
        sc = col;
        sr = row;
        return true;
      }
  return false;
}

void DrawRipScreen(GameState& g) {
  const Level& l = g.field.Info();
  if (door::RipRevisionAtLeast(1, 53)) door::RipQuery(0, "$HKEYON$");
  g.client = games::DrawGameDialog({kGameName, int16_t(DialogWidth(g.geo, l)), int16_t(DialogHeight(g.geo, l)),
                                    games::VersionTitleFont(), int16_t(g.geo.margin + 44), 4,
                                    int16_t(g.geo.margin + 96), 26, 1});
  const games::BoardClient& k = g.client;

  g.mX = int16_t(k.x0 - (g.geo.margin / 2 + 50));
  g.mY = int16_t(k.y0 + (k.height - 41) / 2);
  door::RipButtonStyle(48, 41, 2, 33024, 0, 0, 15, 15, 8, 7, 0, 0, 0, 0, 0);
  door::RipButton(g.mX, g.mY, 0, 0, 0, 0, 0, "");
  door::RipFontStyle(0, 0, 1, 0);
  door::RipColor(1);
  door::RipTextXY(g.mX + 5, g.mY + 6, "Mines");

  // An invisible one-pixel button: its hot key, the space bar, reports the
  // pointer with Ctrl-J (mark); a click on the grid reports with Ctrl-K.
  door::RipButtonStyle(1, 1, 2, 1282, 3, 14, 0, 15, 8, 7, 0, 0, 15, 7, 0);
  const std::string pointer(door::RipTerminalForm().pointer);
  door::RipButton(0, 0, 0, 0, 32, 0, 0, "<><>^J" + pointer);
  door::RipMouse(0, k.x0, k.y0, k.x0 + k.width - 1, k.y0 + k.height - 1, 0, 0, 0, "\x0b" + pointer);

  static constexpr games::ButtonSpec kButtons[] = {
      {'A', "About", "A"},
      {'H', "Help", "H"},
      {'N', "New", "N"},
      {'S', "High Scores", "S"},
      {kKeyRedraw, "Redraw ^W", "^W"},
      {'Q', "Quit", "Q"},
  };
  const int side = k.x0 + k.width + 2 + g.geo.margin / 2;
  games::DrawSideButtons(kButtons, side, k.y0, k.height, g.geo.buttonHeight, g.geo.buttonGap, 15, 14);
  SetCellStyle(0);
  door::RipFillStyle(1, 8);
  games::PlaceTimeLeft(side, k.y0 + k.height + 12);
}

void DrawLocalScreen(const GameState& g) {
  games::DrawLevelName(g.field.Info().name);
  PutText(60, 20, Attr(15, 0), "Mines Left: ");
  pc::rt::SetTextAttr(Attr(4, 1));
  door::DrawLocalBox(true, true, 12, 3, 50, 20, 176);
  pc::rt::SetTextAttr(Attr(4, 3));
  door::DrawLocalBox(false, false, 58, 4, 76, 18, ' ');
  static constexpr games::LocalButtonSpec kButtons[] = {
      {6, 'A', 'A', "About"},
      {8, 'H', 'H', "Help"},
      {10, 'N', 'N', "New Game"},
      {12, 'S', 'S', "High Scores"},
      {14, 'R', char(kKeyRedraw), "Redraw"},
      {16, 'Q', char(kKeyEsc), "Quit"},
  };
  games::DrawLocalButtons({1, 14, 15, 0}, kButtons);
  pc::rt::SetTextAttr(Attr(15, 0));
}

bool AllCovered(const Minefield& f) {
  for (int c = 0; c < f.columns; ++c)
    for (int r = 0; r < f.rows; ++r)
      if (CellClass(f.At(c, r)) != kClassCovered) return false;
  return true;
}

// A fresh board: one cell drawn, copied over its 4 x 4 block, and that
// block copied over the grid (every grid is a multiple of 4 each way).
void TileFreshBoard(GameState& g) {
  DrawCellRip(0, 0, 0);
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c)
      if (c != 0 || r != 0) DrawCellRip(c, r, 2);
  SetCellStyle(0);
  door::RipGetImage(CellX(g, 0), CellY(g, 0), CellX(g, 4) - 1, CellY(g, 4) - 1, 0);
  g.clipboardClass = kNoClass;
  for (int r = 0; r < g.field.rows; r += 4)
    for (int c = 0; c < g.field.columns; c += 4)
      if (c != 0 || r != 0) door::RipPutImage(CellX(g, c), CellY(g, r), 0, 0);
  for (int r = 0; r < g.field.rows; ++r)
    for (int c = 0; c < g.field.columns; ++c) DrawCellText(c, r);
}

// Complements the cell's text colour in place through the video BIOS, so a
// text caller's mirror carries it; then puts the local cursor where the
// caller's terminal cursor now stands (one column right) without sending
// that, and back to the cell.
void ToggleHighlight(const GameState& g, Cursor at) {
  const uint8_t row = uint8_t(g.geo.textRow + at.r - 1), col = uint8_t(g.geo.textColumn + at.c - 1);
  pc::bios::SetCursor(row, col);
  const pc::bios::Cell cell = pc::bios::ReadCharAttr();
  pc::bios::WriteCharAttr(cell.ch, uint8_t(~cell.attr));
  if (door::CallInfo().remote) {
    games::MirrorOff off;
    pc::bios::SetCursor(row, uint8_t(col + 1));
  }
  pc::bios::SetCursor(row, col);
}

class Screen : public MinefieldView {
 public:
  void DrawCell(int c, int r, int mode) override { gridbane::DrawCell(c, r, mode); }
  void ShowMessage(std::string_view text) override { gridbane::ShowMessage(true, text); }
  void Beep() override { door::Beep(); }
  void ExplosionSound() override {
    if (!Rip()) return;
    if (door::RipRevisionAtLeast(1, 53)) {
      door::RipPhaser();
    } else {
      door::RipMusic();
    }
  }
  void LossSound() override {
    if (Rip() && door::RipRevisionAtLeast(1, 53)) {
      door::RipAlarm();
    } else {
      for (int i = 0; i < 5; ++i) door::Beep();
    }
  }
  void Flush() override {
    if (Rip()) door::RipFlush();
  }
};

}  // namespace

MinefieldView& ScreenView() {
  static Screen screen;
  return screen;
}

void ShowMessage(bool toRip, std::string_view text) {
  if (toRip && Rip()) {
    games::SendMessageBar(Game().client, door::EscapeRipText(text));
    door::RipFlush();
    SetCellStyle(0);
  }
  door::ShowLocalStatus(text);
}

void ShowTurnMessage(bool toRip) { ShowMessage(toRip, Game().field.gameOver ? "Game over." : "Start Sweeping!"); }

void SetCellStyle(uint8_t style) {
  GameState& g = Game();
  if (style == 0 || style == g.styleCache) {
    g.styleCache = style;
    return;
  }
  const std::array<int, 13>& p = StyleParameters(style);
  door::RipButtonStyle(StyleWidth(style, g.geo), StyleHeight(style, g.geo), p[0], p[1], p[2], p[3], p[4], p[5], p[6],
                       p[7], p[8], p[9], p[10], p[11], p[12]);
  g.styleCache = style;
}

void CopyCellImage(int c, int r) {
  GameState& g = Game();
  door::RipGetImage(CellX(g, c), CellY(g, r), CellX(g, c) + g.geo.cw - 1, CellY(g, r) + g.geo.ch - 1, 0);
  g.clipboardClass = CellClass(g.field.At(c, r));
}

void DrawCellRip(int c, int r, int mode) {
  GameState& g = Game();
  const uint8_t value = g.field.At(c, r);
  const uint8_t style = CellStyle(value);
  const uint8_t cls = CellClass(value);
  if (mode == 0) g.clipboardClass = kNoClass;

  int sc = 0, sr = 0;
  const bool held = g.clipboardClass == cls;
  const bool found = mode != 0 && (g.styleCache != style || mode == 2) && !held && FindSource(g, c, r, sc, sr);
  if (found || held) {
    const uint8_t saved = g.styleCache;
    g.styleCache = 0;
    if (!held) CopyCellImage(sc, sr);
    door::RipPutImage(CellX(g, c), CellY(g, r), 0, 0);
    g.styleCache = saved;
  } else {
    DrawCellButton(c, r);
  }
  DrawCellText(c, r);
}

void DrawCellButton(int c, int r) {
  const GameState& g = Game();
  const uint8_t value = g.field.At(c, r);
  const uint8_t style = CellStyle(value);
  SetCellStyle(style);
  const int x = CellX(g, c) + StyleInset(style), y = CellY(g, r) + StyleInset(style);
  door::RipButton(x, y, 0, 0, 0, 0, 0, CellLabel(value));
  if (value == kShownWrongMark) {
    door::RipColor(12);
    door::RipLineStyle(0, 0, 3);
    door::RipLine(x, y, x + g.geo.cw - 2, y + g.geo.ch - 2);
    door::RipLine(x + g.geo.cw - 2, y, x, y + g.geo.ch - 2);
  }
}

void DrawCell(int c, int r, int mode) {
  if (Rip()) {
    DrawCellRip(c, r, mode);
  } else {
    DrawCellText(c, r);
  }
}

void DrawCellsOfSet(std::span<const uint8_t> values) {
  const GameState& g = Game();
  bool first = true;
  for (int r = 0; r < g.field.rows; ++r)
    for (int c = 0; c < g.field.columns; ++c) {
      const uint8_t v = g.field.At(c, r);
      for (uint8_t want : values)
        if (v == want) {
          DrawCell(c, r, first ? 0 : 2);
          first = false;
          break;
        }
    }
}

void UpdateMinesLeft() {
  GameState& g = Game();
  const int16_t left = g.field.minesLeft;
  if (left == g.minesShown) return;
  const std::string text = left < -9 ? "**" : games::RightAligned(left, 2);
  if (Rip()) {
    door::RipFontStyle(0, 0, 2, 0);
    door::RipFillStyle(1, 7);
    door::RipBar(g.mX + 9, g.mY + g.geo.ch + 5, g.mX + 44, g.mY + g.geo.ch + 24);
    door::RipColor(1);
    door::RipTextXY(g.mX + 9, g.mY + g.geo.ch + 5, text);
    door::RipFontStyle(0, 0, 1, 0);
    door::RipFlush();
  }
  {
    Guarded guard;
    PutText(72, 20, Attr(15, 0), text);
  }
  g.minesShown = left;
}

void MoveCursor(int dx, int dy) {
  GameState& g = Game();
  g.cursor = WrapCursor(g.cursor, dx, dy, g.field.columns, g.field.rows);
  if (!g.cursorShown) return;
  if (g.cursor != g.previousCursor && g.previousCursor != kNowhere) ToggleHighlight(g, g.previousCursor);
  ToggleHighlight(g, g.cursor);
  g.previousCursor = g.cursor;
}

void DrawAllCells() {
  const GameState& g = Game();
  if (Rip() && AllCovered(g.field)) {
    TileFreshBoard(Game());
  } else {
    // One class after the other: covered, marked, exploded, shown mine,
    // wrong mark, then the numbers 0 to 8.
    static constexpr uint8_t kCoveredSet[] = {kCovered, kCoveredMine};
    static constexpr uint8_t kMarkedSet[] = {kWrongMark, kMarkedMine};
    DrawCellsOfSet(kCoveredSet);
    DrawCellsOfSet(kMarkedSet);
    for (const uint8_t v : {kExploded, kShownMine, kShownWrongMark, uint8_t(0), uint8_t(1), uint8_t(2), uint8_t(3),
                            uint8_t(4), uint8_t(5), uint8_t(6), uint8_t(7), uint8_t(8)})
      DrawCellsOfSet(std::span<const uint8_t>(&v, 1));
  }
}

void DrawGameScreen() {
  GameState& g = Game();
  g.field.markMode = false;
  g.clipboardClass = kNoClass;
  door::ShowLocalBanner();
  door::BeginLocalDraw();
  if (Rip()) DrawRipScreen(g);
  {
    Guarded guard;
    DrawLocalScreen(g);
  }
  g.minesShown = kNeverShown;
  UpdateMinesLeft();
  g.clipboardClass = kNoClass;
  DrawAllCells();
  if (Rip()) door::RipEndScene();
  door::EndLocalDraw();
  g.previousCursor = kNowhere;
  MoveCursor(0, 0);
}

}  // namespace gridbane

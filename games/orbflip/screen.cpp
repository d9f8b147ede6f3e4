#include "games/orbflip/screen.h"

#include <cstdio>
#include <string>

#include "doorkit/comm/mouse.h"
#include "doorkit/comm/remotecon.h"
#include "doorkit/comm/terminal.h"
#include "doorkit/rip/dialogs.h"
#include "doorkit/rip/localcon.h"
#include "doorkit/rip/ripwriter.h"
#include "doorkit/startup/callinfo.h"
#include "doorkit/startup/status.h"
#include "doorkit/startup/timers.h"
#include "games/common/game_screen.h"
#include "games/common/scores.h"
#include "pc/bios/video.h"
#include "pc/runtime/console.h"

namespace orbflip {

namespace {

bool Rip() { return door::CallInfo().ripActive; }

using games::MirrorOff;
using games::PutText;
using Guarded = games::VideoHooksToggled;

std::string TwoDigits(int n) { return games::RightAligned(n, 2); }

constexpr uint8_t kFullBlock = 219;
const std::string kPiece(2, char(kFullBlock));

int PieceColour(Side s) { return s == kCaller ? 15 : 0; }

// Outline and fill of a piece: white has a black outline, black a white one.
void PieceColours(Side s) {
  door::RipColor(s == kCaller ? 0 : 15);
  door::RipFillStyle(1, PieceColour(s));
}

void PieceOval(const GameState& g, int x, int y, int xr, int yr) {
  door::RipFilledOval(SquareLeft(g, x) + 19, SquareTop(g, y) + 13, xr, yr);
}

void DrawRipScreen(GameState& g) {
  const games::BoardClient c =
      games::DrawGameDialog({kGameName, 497, 275, games::VersionTitleFont(), 64, 4, 116, 26, 2});
  g.x0 = c.x0;
  g.y0 = c.y0;
  g.width = c.width;
  g.height = c.height;

  ShowMessage(true, "Initializing the Game");

  const int sx = ScoreX(g), sy1 = ScoreY1(g), sy2 = ScoreY2(g);
  door::RipButtonStyle(48, 60, 2, 33024, 0, 0, 15, 15, 8, 7, 0, 0, 0, 0, 0);
  door::RipButton(sx, sy1, 0, 0, 0, 0, 0, "");
  door::RipButton(sx, sy2, 0, 0, 0, 0, 0, "");
  PieceColours(kCaller);
  door::RipFilledOval(sx + 5 + 19, sy1 + 5 + 13, 17, 11);
  PieceColours(kComputer);
  door::RipFilledOval(sx + 5 + 19, sy2 + 5 + 13, 17, 11);

  static constexpr games::ButtonSpec kButtons[] = {
      {'A', "About", "A"},       {'H', "Help", "H"},    {'N', "New", "N"},
      {'S', "High Scores", "S"}, {'I', "Hinting", "I"}, {kKeyRedraw, "Redraw ^W", "^W"},
      {'Q', "Quit", "Q"},
  };
  games::DrawSideButtons(kButtons, g.x0 + g.width + 12, g.y0, g.height, 14, 17, 15, 14);

  door::RipLineStyle(0, 0, 1);
  door::RipColor(8);
  for (int i = 2; i <= 8; ++i) door::RipLine(SquareLeft(g, 1), SquareTop(g, i), SquareLeft(g, 9) - 1, SquareTop(g, i));
  for (int i = 2; i <= 8; ++i) door::RipLine(SquareLeft(g, i), SquareTop(g, 1), SquareLeft(g, i), SquareTop(g, 9) - 1);

  games::PlaceTimeLeft(g.x0 + g.width + 12, g.y0 + g.height + 12);

  const std::string pointer(door::RipTerminalForm().pointer);
  door::RipMouse(0, g.x0, g.y0, g.x0 + g.width - 1, g.y0 + g.height - 1, 0, 0, 0, "\x0b" + pointer);
}

// One row of the board frame: the left glyph, eight runs of four `fill`
// glyphs separated by `between`, the right glyph.
std::string FrameRow(uint8_t left, uint8_t fill, uint8_t between, uint8_t right) {
  std::string s(1, char(left));
  for (int i = 0; i < 8; ++i) {
    s.append(4, char(fill));
    s.push_back(char(i < 7 ? between : right));
  }
  return s;
}

void DrawLocalScreen(const GameState& g) {
  door::BoxChars box;
  box.Init(false, false);
  auto glyph = [&](door::BoxGlyph i) { return box.Glyph(i); };
  using enum door::BoxGlyph;

  PutText(13, 4, kFrameAttr, FrameRow(glyph(kTopLeft), glyph(kHorizontal), glyph(kTopTee), glyph(kTopRight)));
  for (int row = 5; row <= 19; ++row) {
    const std::string line = row % 2 == 1
                                 ? FrameRow(glyph(kVertical), ' ', glyph(kVertical), glyph(kVertical))
                                 : FrameRow(glyph(kLeftTee), glyph(kHorizontal), glyph(kCross), glyph(kRightTee));
    PutText(13, row, kFrameAttr, line);
  }
  PutText(13, 20, kFrameAttr, FrameRow(glyph(kBottomLeft), glyph(kHorizontal), glyph(kBottomTee), glyph(kBottomRight)));

  pc::rt::SetTextAttr(Attr(7, 2));
  door::DrawLocalBox(false, false, 2, 6, 7, 10, ' ');
  pc::rt::SetTextAttr(Attr(7, 2));
  door::DrawLocalBox(false, false, 2, 14, 7, 18, ' ');
  PutText(4, 7, Attr(15, 2), kPiece);
  PutText(4, 15, Attr(0, 2), kPiece);

  for (int i = 1; i <= 8; ++i) {
    PutText(SquareColumn(i), 3, Attr(15, 0), std::string(1, char('0' + i)));
    PutText(11, SquareRow(i), Attr(15, 0), std::string(1, char('0' + i)));
  }
  games::DrawLevelName(kLevelNames[g.skill - 1]);

  pc::rt::SetTextAttr(Attr(7, 2));
  door::DrawLocalBox(false, false, 58, 4, 76, 20, ' ');
  pc::rt::SetTextAttr(Attr(15, 0));
  static constexpr games::LocalButtonSpec kButtons[] = {
      {6, 'A', 'A', "About"},           {8, 'H', 'H', "Help"},         {10, 'N', 'N', "New Game"},
      {12, 'I', 'I', "Hinting"},        {14, 'S', 'S', "High Scores"}, {16, 'R', char(kKeyRedraw), "Redraw"},
      {18, 'Q', char(kKeyEsc), "Quit"},
  };
  games::DrawLocalButtons({6, 14, 15, 0}, kButtons);
}

// Reads the cell with the mirror off (cursor put back), then writes it in
// `attr` with the mirror on when its colour differs.
void RecolourCell(int column, int row, uint8_t attr) {
  pc::bios::Cell cell;
  {
    MirrorOff off;
    const pc::bios::CursorInfo at = pc::bios::GetCursor();
    cell = pc::bios::ReadCellAt(uint8_t(row - 1), uint8_t(column - 1));
    pc::bios::SetCursor(at.row, at.col);
  }
  if (cell.attr == attr) return;
  pc::bios::WriteCellAt(uint8_t(row - 1), uint8_t(column - 1), pc::bios::Cell{cell.ch, attr});
}

}  // namespace

void ShowMessage(bool toRip, std::string_view text) {
  const GameState& g = Game();
  if (toRip && Rip()) {
    games::SendMessageBar({g.x0, g.y0, g.width, g.height}, text);
    door::RipFlush();
  }
  door::ShowLocalStatus(text);
}

void ShowTurnMessage(bool toRip) { ShowMessage(toRip, Game().gameOver ? "Game over." : "Your move."); }

void FlashMessageBar() {
  if (!Rip()) return;
  const GameState& g = Game();
  door::RipGetImage(g.x0 - 2, g.y0 + g.height + 12, g.x0 + g.width + 1, g.y0 + g.height + 23, 0);
  door::RipPutImage(g.x0 - 2, g.y0 + g.height + 12, 4, 0);
  door::RipFlush();
}

void UpdateScores() {
  const GameState& g = Game();
  const int caller = CountPieces(g.board, kCaller);
  const int computer = CountPieces(g.board, kComputer);
  if (Rip()) {
    door::RipFontStyle(0, 0, 2, 0);
    struct Box {
      int y, count, colour;
    };
    for (const Box& b : {Box{ScoreY1(g), caller, 15}, Box{ScoreY2(g), computer, 0}}) {
      const int x = ScoreX(g);
      door::RipFillStyle(1, 7);
      door::RipBar(x + 9, b.y + 36, x + 44, b.y + 54);
      door::RipColor(b.colour);
      door::RipTextXY(x + 9, b.y + 36, TwoDigits(b.count));
    }
    door::RipFlush();
  }
  Guarded guard;
  PutText(4, 9, Attr(15, 2), TwoDigits(caller));
  PutText(4, 17, Attr(0, 2), TwoDigits(computer));
}

void DrawSquare(int x, int y) {
  const GameState& g = Game();
  const Side piece = g.board[SquareIndex(x, y)];
  if (Rip()) {
    if (piece == kEmpty) return;
    PieceColours(piece);
    PieceOval(g, x, y, 17, 11);
  }
  Guarded guard;
  PutText(SquareColumn(x), SquareRow(y), Attr(piece == kCaller ? 15 : 0, 2),
          piece == kEmpty ? std::string_view("  ") : std::string_view(kPiece));
}

void HighlightSquare(int x, int y, int pattern, int colour, bool redraw) {
  const GameState& g = Game();
  if (Rip()) {
    if (pattern != 255) door::RipFillStyle(pattern, colour);
    door::RipBar(SquareLeft(g, x) + 1, SquareTop(g, y) + 1, SquareLeft(g, x) + 37, SquareTop(g, y) + 25);
  }
  if (redraw) DrawSquare(x, y);
  if (Rip()) door::RipFlush();
}

void RecolourFrame(int x, int y, uint8_t attr) {
  Guarded guard;
  const int c = SquareColumn(x), r = SquareRow(y);
  for (int col = c - 1; col <= c + 2; ++col) RecolourCell(col, r - 1, attr);
  for (int col = c - 1; col <= c + 2; ++col) RecolourCell(col, r + 1, attr);
  RecolourCell(c - 2, r, attr);
  RecolourCell(c + 3, r, attr);
}

void MoveCursor(int dx, int dy) {
  GameState& g = Game();
  g.cursor = WrapCursor(g.cursor, dx, dy);
  if (!g.cursorShown) return;
  if (g.previousCursor != Cursor{0, 0} && g.previousCursor != g.cursor)
    RecolourFrame(g.previousCursor.x, g.previousCursor.y, kFrameAttr);
  RecolourFrame(g.cursor.x, g.cursor.y, kCursorAttr);
  g.previousCursor = g.cursor;
}

void RefreshHints() {
  GameState& g = Game();
  if (!g.hinting) return;
  const MoveMap before = g.hints;
  LegalMoveMap(g.board, g.hints, kCaller);
  DrawHintChanges(g.hints, before);
}

void HideHints() {
  GameState& g = Game();
  if (!g.hinting) return;
  const MoveMap none{};
  DrawHintChanges(none, g.hints);
  g.hints = none;
}

void DrawHintChanges(const MoveMap& now, const MoveMap& before) {
  const GameState& g = Game();
  Guarded guard;
  const uint8_t text = Attr(15, 2);
  bool first = true;
  for (int x = 1; x <= 8; ++x) {
    for (int y = 1; y <= 8; ++y) {
      const int i = SquareIndex(x, y);
      if (!before[i] || now[i] || g.board[i] != kEmpty) continue;
      HighlightSquare(x, y, first ? 1 : 255, 2, false);
      first = false;
      PutText(SquareColumn(x), SquareRow(y), text, "  ");
    }
  }
  if (Rip()) {
    door::RipColor(15);
    door::RipColor(2);
    door::RipFillStyle(1, 15);
  }
  for (int x = 1; x <= 8; ++x) {
    for (int y = 1; y <= 8; ++y) {
      const int i = SquareIndex(x, y);
      if (!now[i] || before[i]) continue;
      if (Rip()) PieceOval(g, x, y, 3, 2);
      PutText(SquareColumn(x), SquareRow(y), text, "::");
    }
  }
  if (Rip()) door::RipFlush();
  pc::rt::SetTextAttr(Attr(15, 0));
  pc::rt::GotoXY(1, 24);
}

void FlipAnimation(int x, int y) {
  const GameState& g = Game();
  if (Rip()) {
    const Side now = g.board[SquareIndex(x, y)];
    door::RipColor(2);
    door::RipFillStyle(1, PieceColour(OtherSide(now)));
    for (int r = 11; r >= 2; --r) PieceOval(g, x, y, 17, r);
    PieceColours(now);
    for (int r : {3, 5, 7, 9}) PieceOval(g, x, y, 17, r);
  }
  DrawSquare(x, y);
}

void DrawGameScreen() {
  GameState& g = Game();
  door::ShowLocalBanner();
  door::BeginLocalDraw();
  if (Rip()) DrawRipScreen(g);
  {
    Guarded guard;
    DrawLocalScreen(g);
  }
  UpdateScores();
  for (int x = 1; x <= 8; ++x)
    for (int y = 1; y <= 8; ++y)
      if (g.board[SquareIndex(x, y)] != kEmpty) DrawSquare(x, y);
  g.hints.fill(0);
  RefreshHints();
  if (Rip()) door::RipEndScene();
  door::EndLocalDraw();
  g.previousCursor = Cursor{0, 0};
  MoveCursor(0, 0);
}

}  // namespace orbflip

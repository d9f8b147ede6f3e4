#include "games/tilewick/screen.h"

#include <array>
#include <string>

#include "doorkit/comm/terminal.h"
#include "doorkit/rip/dialogs.h"
#include "doorkit/rip/localcon.h"
#include "doorkit/rip/ripwriter.h"
#include "doorkit/startup/callinfo.h"
#include "pc/runtime/console.h"

namespace tilewick {

namespace {

bool Rip() { return door::CallInfo().ripActive; }

constexpr games::ButtonSpec kSideButtons[] = {
    {kKeyAbout, "About", "^A"},        {kKeyNew, "New", "^N"},
    {kKeyRedraw, "Redraw ^W", "^W"},   {kKeyTurns, "Turns Used", "^T"},
    {kKeyScores, "High Scores", "^Z"}, {kKeyEsc, "Quit", "^["},
};

constexpr std::array<std::string_view, 5> kTextCommands{
    "^N = New Game", "^W = Redraw Screen", "^T = Turns Used", "^Z = High Scores", "ESC= Quit",
};

// Code page 437 single-line box pieces.
constexpr char kTopLeft = char(218), kTopRight = char(191), kBottomLeft = char(192), kBottomRight = char(217);
constexpr char kHorizontal = char(196), kVertical = char(179);

void DrawTextBox(int column, int row, bool blank) {
  const std::string inside(5, blank ? ' ' : kHorizontal);
  pc::rt::GotoXY(column, row);
  pc::rt::Write(blank ? std::string(7, ' ') : kTopLeft + inside + kTopRight);
  pc::rt::GotoXY(column, row + 1);
  pc::rt::Write(blank ? std::string(7, ' ') : kVertical + std::string(5, ' ') + kVertical);
  pc::rt::GotoXY(column, row + 2);
  pc::rt::Write(blank ? std::string(7, ' ') : kBottomLeft + inside + kBottomRight);
}

class Screen : public TileView {
 public:
  void DrawTile(int tile, bool drawFrames) override { tilewick::DrawTile(tile, drawFrames); }
  void EndMove() override {
    if (Rip()) door::RipEndScene();
  }
  void Refuse() override { door::Beep(); }
  void ShowMessage(bool toRip, std::string_view text) override { tilewick::ShowMessage(toRip, text); }
};

}  // namespace

TileView& ScreenView() {
  static Screen screen;
  return screen;
}

void SetTileStyle() {
  door::RipButtonStyle(69, 34, 2, 33536, 3, 1, 3, 11, 1, 3, 0, 0, 0, 3, 0);
  door::RipFontStyle(3, 0, 2, 0);
  Game().tileStyleCurrent = true;
}

void ShowMessage(bool toRip, std::string_view text) {
  GameState& g = Game();
  if (Rip() && toRip) {
    games::SendMessageBar(g.client, text);
    if (g.tileStyleCurrent) SetTileStyle();
    door::RipFlush();
  }
  door::WriteStatusRow(text);
}

void ShowTurnMessage(bool toRip) {
  ShowMessage(toRip, Game().puzzle.gameOver ? "Game over." : "Ok, now put it back the way it was.");
}

void DrawTile(int tile, bool drawFrames) {
  GameState& g = Game();
  const Puzzle& pz = g.puzzle;
  const int p = pz.position[size_t(tile)];
  const int r = pz.Row(p), c = pz.Column(p);
  const bool blank = tile == pz.Blank();
  const char label = blank ? ' ' : TileLabel(tile, pz.Tiles());
  if (Rip()) {
    const int x = TileButtonX(g.client, c), y = TileButtonY(g.client, r);
    if (blank) {
      door::RipFillStyle(1, 8);
      door::RipBar(x - 3, y - 3, x + 71, y + 36);
    } else {
      door::RipButton(x, y, 0, 0, 0, 0, 0, std::string("<>") + label);
    }
  }
  games::VideoHooksToggled local;
  const int column = BoxColumn(c), row = BoxRow(r);
  if (drawFrames) DrawTextBox(column, row, blank);
  pc::rt::GotoXY(column + 3, row + 1);
  pc::rt::Write(label);
}

void AddTileMouseField(int p) {
  const GameState& g = Game();
  const int x0 = CellX(g.client, g.puzzle.Column(p)), y0 = CellY(g.client, g.puzzle.Row(p));
  door::RipMouse(0, x0, y0, x0 + 74, y0 + 39, 1, 0, 0, std::string{char(kKeyMouseReport), MouseFieldChar(p)});
}

void DrawGameScreen() {
  GameState& g = Game();
  const int size = g.puzzle.size;
  door::ShowLocalBanner();
  if (Rip()) {
    g.client = games::DrawGameDialog(games::GameDialogSpec{
        .title = kGameName,
        .width = int16_t(75 * size + 146),
        .height = int16_t(40 * size + 68),
        .titleFont = 1,
        .shrinkLeft = 16,
        .shrinkTop = 4,
        .shrinkRight = 116,
        .shrinkBottom = 26,
        .panelColour = 8,
    });
    const games::BoardClient& b = g.client;
    const int buttonHeight = size == 4 ? 13 : 15, gap = size == 4 ? 15 : 19;
    games::DrawSideButtons(kSideButtons, b.x0 + b.width + 12, b.y0, b.height, buttonHeight, gap, 14, 15);
    door::RipFillStyle(1, 8);
    games::PlaceTimeLeft(b.x0 + b.width + 12, b.y0 + b.height + 12);
    SetTileStyle();
  } else {
    for (size_t i = 0; i < kTextCommands.size(); ++i) {
      pc::rt::GotoXY(60, 16 + int(i));
      pc::rt::Write(kTextCommands[i]);
    }
  }
  for (int t = 1; t <= g.puzzle.Tiles(); ++t) DrawTile(t, true);
  if (Rip()) {
    ShowMessage(true, "Initializing Puzzle");
    for (int p = 1; p <= g.puzzle.Tiles(); ++p) AddTileMouseField(p);
    door::RipEndScene();
  }
}

}  // namespace tilewick

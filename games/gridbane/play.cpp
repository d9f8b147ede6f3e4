#include "games/gridbane/play.h"

#include <string>

#include "doorkit/comm/mouse.h"
#include "doorkit/comm/terminal.h"
#include "doorkit/files/fields.h"
#include "doorkit/files/hiscore.h"
#include "doorkit/rip/dialogs.h"
#include "doorkit/rip/helpabout.h"
#include "doorkit/rip/localcon.h"
#include "doorkit/rip/ripwriter.h"
#include "doorkit/startup/callinfo.h"
#include "doorkit/startup/status.h"
#include "doorkit/startup/timers.h"
#include "games/common/door_game.h"
#include "games/common/scores.h"
#include "games/gridbane/screen.h"

namespace gridbane {

namespace {

constexpr std::string_view kCredit = "Minesweeper for the Kestrune BBS";

bool Rip() { return door::CallInfo().ripActive; }

// The shared program sequence's view of gridbane.
class Gridbane : public games::DoorGame {
 public:
  void Reset() override { ResetGame(); }
  void BeforeOpeningQuestion() override {
    door::LocalColourSet& lc = door::LocalColours();
    // Green help boxes: inside background, inside text, frame background.
    lc.helpWindow.insideBg = 2;
    lc.helpWindow.insideFg = 0;
    lc.helpWindow.frameBg = 2;
    lc.choiceButton.background = 3;
    lc.choiceButton.text = 0;
    lc.choiceButton.hotLetter = 14;
  }
  bool AskOpeningQuestion() override {
    const uint8_t level = SkillMenu();
    if (level != 0) Game().field.level = level;
    return level != 0;
  }
  void NewGame(bool openFile) override { gridbane::NewGame(openFile); }
  uint8_t GetPlayerMove() override { return gridbane::GetPlayerMove(); }
  void PlayTurn(uint8_t) override {
    gridbane::PlayTurn();
    if (IsWon(Game().field)) {
      Game().field.gameOver = true;
      Win();
    }
  }
  bool GameOver() const override { return Game().field.gameOver; }
  void ShowMessage(bool toRip, std::string_view text) override { gridbane::ShowMessage(toRip, text); }
  void Redraw() override {
    DrawGameScreen();
    ShowTurnMessage(true);
  }
  void ShowClosingHighScores() override { ShowHighScores(); }
  door::HiScore& HiScoreFile() override { return Game().hiScore; }
};

Gridbane& Program() {
  static Gridbane program;
  return program;
}

// A key read by `read` (which waits in GetKey). While it waits, the
// time-left button may be redrawn in a button style of its own: the next
// cell button then sends its style again.
template <typename Read>
uint8_t KeyKeepingCellStyle(Read read) {
  const door::TimeLimit& limit = door::CallTimeLimit();
  const int32_t shown = limit.lastValue;
  const bool shownInSeconds = limit.lastInSeconds;
  const uint8_t key = read();
  if (limit.lastValue != shown || limit.lastInSeconds != shownInSeconds) SetCellStyle(0);
  return key;
}

// The cell at a local text position.
Selection CellAtText(const GameState& g, int column, int row) {
  return Selection{int16_t(column - g.geo.textColumn), int16_t(row - g.geo.textRow)};
}

}  // namespace

uint8_t SkillMenu() { return games::SkillMenu(kGameName); }

void NewGame(bool openFile) {
  GameState& g = Game();
  if (openFile) {
    door::HiScoreInit(g.hiScore, std::string(kHiScoreFile), kHiScoreTables);
    door::HiScoreOpen(g.hiScore);
  }
  door::SetPresentation(true);
  g.cursorShown = !(door::LocalMouseEnabled() || Rip());
  g.cursor = Cursor{0, 0};
  g.clock.Init(0);
  g.clock.Stop();
  g.geo = kGeometry[size_t(g.field.level - 1)];
  g.styleCache = 0;
  g.field.gameOver = false;
  PlaceMines(g.field, g.field.level);
  DrawGameScreen();
  ShowTurnMessage(true);
}

uint8_t GetPlayerMove() {
  GameState& g = Game();
  g.selection.Clear();
  uint8_t key = 0;
  do {
    bool click = false;
    key = KeyKeepingCellStyle([&] { return games::NextCommandKey(click); });
    if (click) {
      const door::MouseClick& at = door::LastKeyClick();
      g.field.markMode = at.button != 1;
      g.selection = CellAtText(g, at.column, at.row);
      Validate(g.selection, g.field);
      key = 0;
    }
    if (key == kKeySpace && door::LocalMouseEnabled() && !g.cursorShown) {
      door::MouseClick now;
      door::ReadMouseNow(now);
      g.selection = CellAtText(g, now.column, now.row);
      Validate(g.selection, g.field);
      g.field.markMode = true;
    }

    const Command command = CommandFor(key);
    if (command == Command::kEscape) key = kKeyEsc;
    const bool clearsSelection = command == Command::kEscape || command == Command::kAbout ||
                                 command == Command::kNew || command == Command::kScores;
    if (Rip() && clearsSelection) {
      g.selection.Clear();
      g.clipboardClass = kNoClass;
    }
    if (PausesClock(command)) g.clock.Pause();

    switch (command) {
      case Command::kNothing:
      case Command::kOther:
        break;
      case Command::kAbout:
        games::AboutCommand(Program(), kGameName, kVersion, kCredit);
        break;
      case Command::kHelp:
        ShowHelp();
        games::AfterHelpBox(Program());
        break;
      case Command::kNew:
        if (const uint8_t level = SkillMenu(); level != 0) {
          g.field.level = level;
          NewGame(false);
        }
        break;
      case Command::kRedraw:
        Program().Redraw();
        break;
      case Command::kScores:
        ShowHighScores();
        break;
      case Command::kCursor: {
        const games::Step step = *games::CursorKeyStep(key);
        MoveCursor(step.dx, step.dy);
        break;
      }
      case Command::kRowStart:
        if (g.cursor.c != 0) MoveCursor(-g.cursor.c, 0);
        break;
      case Command::kRowEnd:
        if (g.cursor.c != g.field.columns - 1) MoveCursor(g.field.columns - 1 - g.cursor.c, 0);
        break;
      case Command::kColumnStart:
        if (g.cursor.r != 0) MoveCursor(0, -g.cursor.r);
        break;
      case Command::kColumnEnd:
        if (g.cursor.r != g.field.rows - 1) MoveCursor(0, g.field.rows - 1 - g.cursor.r);
        break;
      case Command::kUncover:
      case Command::kMark:
        if (g.cursorShown) {
          g.selection = Selection{g.cursor.c, g.cursor.r};
          g.field.markMode = command == Command::kMark;
        }
        break;
      case Command::kEscape:
        if (!games::ConfirmEnd(g.field.gameOver, "Abort this Grid?")) key = 0;
        break;
      case Command::kPointerMark:
      case Command::kPointerUncover: {
        g.field.markMode = command == Command::kPointerMark;
        const auto p = games::ReadPointerReport([] { return KeyKeepingCellStyle(door::GetKey); });
        g.selection = p ? CellAtPixel(g, p->x, p->y) : Selection{};
        Validate(g.selection, g.field);
        break;
      }
    }

    g.clock.Resume();
    if (Rip() && clearsSelection) {
      SetCellStyle(0);
      door::RipFlush();
    }
    if (g.field.gameOver) g.selection.Clear();
  } while (!g.selection.Complete() && key != kKeyEsc);
  g.lastCommand = key;
  return key;
}

void PlayTurn() {
  GameState& g = Game();
  if (!g.clock.running) g.clock.Init(0);
  MoveCursor(0, 0);
  PlayCell(g.field, ScreenView(), g.selection.c, g.selection.r, true);
  MoveCursor(0, 0);
  UpdateMinesLeft();
}

int32_t EntryTime(const door::HiScoreEntry& e) { return door::GetLongint(e.gameData.data(), kTimeOffset); }

void Win() {
  GameState& g = Game();
  g.clock.Stop();
  door::HiScoreEntry entry;
  door::HiScoreStampEntry(entry);
  const int32_t seconds = g.clock.Elapsed();
  door::PutLongint(entry.gameData.data(), kTimeOffset, seconds);
  games::AnnounceWin(Program(), "You took " + std::to_string(seconds) + " seconds");
  const int place = door::HiScoreInsert(g.hiScore, entry, g.field.level,
                                        [](const door::HiScoreEntry& candidate, const door::HiScoreEntry& existing) {
                                          return EntryTime(candidate) < EntryTime(existing);
                                        });
  if (place != 0) ShowHighScores();
}

std::string HiScoreColumns(const door::HiScoreEntry& e) { return "   " + games::RightAligned(EntryTime(e), 4); }

void ShowHighScores() {
  GameState& g = Game();
  games::ShowScoreTable(g.hiScore, false, g.field.level, games::LevelScoresTitle(g.field.level), kHiScoreHeader,
                        HiScoreColumns);
}

const std::vector<std::string>& HelpLines() {
  static const std::vector<std::string> kLines{
      "You are presented with a mine field and your objective is to locate",
      "all the mines as quickly as possible. Uncover the squares on the game",
      "board that do not contain mines, and mark the squares that do. The",
      "trick is determining which squares are which.",
      "",
      "To uncover a square, point to the square with your mouse or cursor",
      "and click the mouse button or press <ENTER>. To mark or unmark a",
      "square, point to the square and press <SPACE>.",
      "",
      "If you uncover a square that contains a number, N, then there are N",
      "mines in the surrounding eight squares. If it's blank, there are no",
      "mines in the surrounding squares and they are uncovered for you.",
      "",
      "Mark squares that you know contain a mine. If you uncover a square",
      "that contains a mine, the game is over.",
      "",
      "You can also \"clear around\" an uncovered number square whose mine has",
      "already been marked. For example, a square labeled 1 may be touching",
      "a marked square. All the other squares around the 1 must not contain",
      "mines. To clear around the 1 square, point to it and click the mouse",
      "button. All the unmarked squares around the 1 will be uncovered.",
  };
  return kLines;
}

void ShowHelp() { door::HelpBox("Kestrune Gridbane Help", 21, 69, HelpLines()); }

void StartDoor() { games::StartDoor(Program()); }
void PlayGame() { games::PlayGame(Program()); }
void EndDoor() { games::EndDoor(Program()); }
void RunGridbane() { games::RunDoorGame(Program()); }

}  // namespace gridbane

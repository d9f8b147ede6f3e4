#include "games/orbflip/play.h"

#include <cstdlib>

#include "doorkit/comm/multitasker.h"
#include "doorkit/comm/terminal.h"
#include "doorkit/files/hiscore.h"
#include "doorkit/rip/dialogs.h"
#include "doorkit/rip/helpabout.h"
#include "doorkit/rip/localcon.h"
#include "doorkit/rip/ripwriter.h"
#include "doorkit/rip/textvars.h"
#include "doorkit/startup/callinfo.h"
#include "doorkit/startup/status.h"
#include "doorkit/startup/timers.h"
#include "games/common/door_game.h"
#include "games/common/scores.h"
#include "games/orbflip/screen.h"

namespace orbflip {

namespace {

constexpr std::string_view kCredit = "Reversi against the computer";

bool Rip() { return door::CallInfo().ripActive; }

// The box with one Ok button and no title that reports a pass.
void TellPass(std::string_view text) { door::ChoiceMenu(nullptr, "O", "", text); }

}  // namespace

namespace {

// The shared program sequence's view of orbflip.
class Orbflip : public games::DoorGame {
 public:
  void Reset() override { ResetGame(); }
  bool AskOpeningQuestion() override {
    const uint8_t level = SkillMenu();
    if (level != 0) Game().skill = level;
    return level != 0;
  }
  void NewGame(bool openFile) override { orbflip::NewGame(openFile); }
  uint8_t GetPlayerMove() override { return orbflip::GetPlayerMove(); }
  void PlayTurn(uint8_t) override {
    GameState& g = Game();
    orbflip::PlayTurn();
    if (!HasLegalMove(g.board, kCaller) && !HasLegalMove(g.board, kComputer)) {
      g.gameOver = true;
      FinishGame();
    }
  }
  bool GameOver() const override { return Game().gameOver; }
  void ShowMessage(bool toRip, std::string_view text) override { orbflip::ShowMessage(toRip, text); }
  void Redraw() override {
    DrawGameScreen();
    ShowTurnMessage(true);
  }
  void ShowClosingHighScores() override { ShowHighScores(); }
  door::HiScore& HiScoreFile() override { return Game().hiScore; }
};

Orbflip& Program() {
  static Orbflip program;
  return program;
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
  g.depth = uint8_t(g.skill + 1);
  g.gameOver = false;
  g.hinting = false;
  g.cursorShown = !(door::LocalMouseEnabled() || Rip());
  g.cursor = Cursor{3, 5};
  NewBoard(g.board);
  DrawGameScreen();
  door::LocalStatusField() = door::LocalStatusPlace{13, 23, 41};
  ShowTurnMessage(true);
}

uint8_t GetPlayerMove() {
  GameState& g = Game();
  door::PurgeRemoteInput();
  g.selection.Clear();
  uint8_t key = 0;
  do {
    bool click = false;
    key = games::NextCommandKey(click);
    if (click) {
      const door::MouseClick& at = door::LastKeyClick();
      if (at.button == 1) {
        g.selection = SquareAtCell(at.column, at.row);
        Validate(g.selection);
        key = 0;
      } else {
        key = kKeyEsc;
      }
    }

    const Command command = CommandFor(key);
    if (command == Command::kEscape) key = kKeyEsc;
    if (Rip() && (command == Command::kEscape || command == Command::kAbout || command == Command::kNew ||
                  command == Command::kScores))
      g.selection.Clear();

    switch (command) {
      case Command::kNothing:
        break;
      case Command::kAbout:
        games::AboutCommand(Program(), kGameName, kVersion, kCredit);
        break;
      case Command::kHelp:
        ShowHelp();
        games::AfterHelpBox(Program());
        break;
      case Command::kHints:
        if (g.hinting) {
          HideHints();
          g.hinting = false;
        } else {
          g.hinting = true;
          RefreshHints();
        }
        break;
      case Command::kNew:
        if (const uint8_t level = SkillMenu(); level != 0) {
          g.skill = level;
          NewGame(false);
        }
        break;
      case Command::kRedraw:
        Program().Redraw();
        break;
      case Command::kScores:
        ShowHighScores();
        break;
      case Command::kUp:
        MoveCursor(0, -1);
        break;
      case Command::kDown:
        MoveCursor(0, +1);
        break;
      case Command::kLeft:
        MoveCursor(-1, 0);
        break;
      case Command::kRight:
        MoveCursor(+1, 0);
        break;
      case Command::kEnter:
        if (g.cursorShown) g.selection = Selection{int16_t(g.cursor.x), int16_t(g.cursor.y)};
        break;
      case Command::kEscape:
        if (!games::ConfirmEnd(g.gameOver, "Abort this Game?")) key = 0;
        break;
      case Command::kMouseReport:
        g.selection = ParseMouseReport([] { return door::GetKey(); }, g.x0, g.y0);
        Validate(g.selection);
        break;
      case Command::kCoordinate:
        TypeCoordinate(g.selection, key);
        break;
    }

    if (g.gameOver) g.selection.Clear();
  } while (!g.selection.Complete() && key != kKeyEsc);
  g.lastCommand = key;
  return key;
}

bool ApplyMove(Side side, int x, int y) {
  GameState& g = Game();
  const Board before = g.board;
  if (!PlayMove(g.board, side, x, y)) return false;

  const bool frame = side == kComputer || !g.cursorShown;
  if (frame) RecolourFrame(x, y, side == kComputer ? kComputerMoveAttr : kCursorAttr);
  HighlightSquare(x, y, 9, 4, true);

  door::TickTimer minimum;
  minimum.Init(18);
  auto changed = [&](int px, int py) {
    return OnBoard(px, py) && g.board[SquareIndex(px, py)] != before[SquareIndex(px, py)];
  };
  for (const Direction& d : kDirections) {
    int px = x, py = y;
    while (changed(px, py)) {
      px += d.dx;
      py += d.dy;
    }
    if ((std::abs(px - x) > 1 || std::abs(py - y) > 1) && OnBoard(px, py)) {
      for (int fx = x + d.dx, fy = y + d.dy; changed(fx, fy); fx += d.dx, fy += d.dy) FlipAnimation(fx, fy);
    }
  }
  UpdateScores();
  if (Rip()) door::RipFlush();
  // The move stays in view at least a second; a caller who hangs up
  // meanwhile is not waited for.
  while (!minimum.Expired()) {
    door::CheckCarrier();
    door::GiveUpTimeSlice();
  }

  HighlightSquare(x, y, 1, 2, true);
  if (frame) RecolourFrame(x, y, kFrameAttr);
  return true;
}

void PlayTurn() {
  GameState& g = Game();
  if (!ApplyMove(kCaller, g.selection.x, g.selection.y)) {
    door::Beep();
  } else {
    bool callerCanMove = false;
    do {
      ShowMessage(true, "My move.");
      FlashMessageBar();
      const Move m = ChooseMove(g.board, kComputer, g.depth);
      if (m.x != 0) {
        ApplyMove(kComputer, m.x, m.y);
        ShowTurnMessage(true);
        callerCanMove = HasLegalMove(g.board, kCaller);
      } else {
        FlashMessageBar();
        callerCanMove = HasLegalMove(g.board, kCaller);
        if (callerCanMove) {
          TellPass("I have no move");
          ShowTurnMessage(true);
        } else {
          g.gameOver = true;
          ShowMessage(true, "Game Over.");
        }
      }
      if (!callerCanMove && HasLegalMove(g.board, kComputer)) TellPass("You have no move");
    } while (!callerCanMove && !g.gameOver);
  }
  MoveCursor(0, 0);
  RefreshHints();
}

void FinishGame() {
  GameState& g = Game();
  door::HiScoreEntry entry;
  door::HiScoreStampEntry(entry);
  const FinalScore score = FinalCount(g.board);
  entry.gameData[0] = uint8_t(score.caller);

  if (score.caller > score.computer) {
    ShowMessage(true, "We have a winner!!!");
    games::WinFanfare();
  } else if (Rip() && door::RipRevisionAtLeast(1, 53)) {
    door::RipAlarm();
    door::RipFlush();
  }

  const int place = door::HiScoreInsert(g.hiScore, entry, g.skill,
                                        [](const door::HiScoreEntry& candidate, const door::HiScoreEntry& existing) {
                                          return candidate.gameData[0] > existing.gameData[0];
                                        });
  if (place != 0) ShowHighScores();
}

std::string HiScoreTitle(uint8_t skill) { return games::LevelScoresTitle(skill); }

std::string HiScoreColumns(const door::HiScoreEntry& e) { return "     " + games::RightAligned(e.gameData[0], 2); }

const std::vector<std::string>& HelpLines() {
  static const std::vector<std::string> kLines{
      "The object of Reversi is to finish the game with more of your white",
      "pieces on the board than the computer has of black.  To play:",
      "",
      "  (1) Move the pointer to a free square and click or press ENTER.",
      "",
      "      To make a legal move, at least one of your opponent's pieces",
      "      must lie in a horizontal, vertical, or diagonal line between",
      "      one of your pieces and the square where you want to move.",
      "",
      "      Each time you move, the computer's pieces that lie in a",
      "      horizontal, vertical, or diagonal line between one of your",
      "      circles and the square where you move are flipped over and",
      "      become your pieces.",
      "",
      "  (2) Wait for the computer to move. Then make another move.",
      "",
      "To see all the legal moves that are available, press the 'Hints'",
      "button.  If no legal are moves available, your turn is skipped.",
      "",
      "The games ends when there are no legal moves available.  The player",
      "with the most pieces wins.",
  };
  return kLines;
}

void ShowHelp() { door::HelpBox("Kestrune Orbflip Help", 21, 67, HelpLines()); }

void StartDoor() { games::StartDoor(Program()); }
void PlayGame() { games::PlayGame(Program()); }
void EndDoor() { games::EndDoor(Program()); }
void RunOrbflip() { games::RunDoorGame(Program()); }

}  // namespace orbflip

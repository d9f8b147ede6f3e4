#include "games/orbflip/play.h"

#include <cstdio>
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
#include "doorkit/startup/doorexit.h"
#include "doorkit/startup/doorstartup.h"
#include "doorkit/startup/librarystart.h"
#include "doorkit/startup/status.h"
#include "doorkit/startup/timers.h"
#include "games/orbflip/screen.h"
#include "pc/runtime/random.h"

namespace orbflip {

namespace {

constexpr std::string_view kCredit = "Reversi against the computer";

bool Rip() { return door::CallInfo().ripActive; }

// The box with one Ok button and no title that reports a pass.
void TellPass(std::string_view text) { door::ChoiceMenu(nullptr, "O", "", text); }

}  // namespace

uint8_t SkillMenu() {
  door::ButtonList list;
  list.Add('N', door::kButtonDefault, "", "Novice", "N");
  list.Add('I', 0, "", "Inter", "I");
  list.Add('E', 0, "", "Expert", "E");
  list.AddStandard('C', 'N');
  const char key = door::ChoiceMenu(&list, "NIEC", kGameName, "Select A Skill Level:");
  const std::string_view levels = "NIE";
  const size_t at = levels.find(key);
  return at == std::string_view::npos ? 0 : uint8_t(at + 1);
}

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
    door::TimeLimit& limit = door::CallTimeLimit();
    if (limit.Expired()) {
      limit.Refresh();
      key = kKeyEsc;
    } else {
      key = door::GetKey();
      if (door::KeyCameFromMouse()) {
        const door::MouseClick& click = door::LastKeyClick();
        if (click.button == 1) {
          g.selection = SquareAtCell(click.column, click.row);
          Validate(g.selection);
          key = 0;
        } else {
          key = kKeyEsc;
        }
      }
    }

    const Command command = CommandFor(key);
    if (command == Command::kEscape) key = kKeyEsc;
    if (Rip() && (command == Command::kEscape || command == Command::kAbout || command == Command::kNew ||
                  command == Command::kScores))
      g.selection.Clear();

    switch (command) {
      case Command::kNothing: break;
      case Command::kAbout:
        if (!door::AboutBox(kGameName, kVersion, kCredit)) {
          DrawGameScreen();
          ShowTurnMessage(true);
        }
        break;
      case Command::kHelp:
        ShowHelp();
        if (door::CallInfo().remote && Rip()) {
          DrawGameScreen();
          ShowTurnMessage(true);
        }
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
        DrawGameScreen();
        ShowTurnMessage(true);
        break;
      case Command::kScores: ShowHighScores(); break;
      case Command::kUp: MoveCursor(0, -1); break;
      case Command::kDown: MoveCursor(0, +1); break;
      case Command::kLeft: MoveCursor(-1, 0); break;
      case Command::kRight: MoveCursor(+1, 0); break;
      case Command::kEnter:
        if (g.cursorShown) g.selection = Selection{int16_t(g.cursor.x), int16_t(g.cursor.y)};
        break;
      case Command::kEscape:
        // Out of time, or nobody there: the game ends without asking (the
        // question would only time out again and keep an idle caller on).
        if (!door::CallTimeLimit().Expired() && !door::CallerWasIdle()) {
          const char answer =
              door::ChoiceMenu(nullptr, "YN", "", g.gameOver ? "Exit the Game?" : "Abort this Game?");
          if (answer != 'Y') key = 0;
        }
        break;
      case Command::kMouseReport:
        g.selection = ParseMouseReport([] { return door::GetKey(); }, g.x0, g.y0);
        Validate(g.selection);
        break;
      case Command::kCoordinate: TypeCoordinate(g.selection, key); break;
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
  while (!minimum.Expired()) door::GiveUpTimeSlice();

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
    if (Rip()) {
      for (int i = 0; i < 3; ++i) door::RipMusic();
      door::RipFlush();
    } else {
      for (int i = 0; i < 3; ++i) door::Beep();
    }
    if (Rip()) door::RipFlush();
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

std::string HiScoreTitle(uint8_t skill) { return std::string(kLevelNames[skill - 1]) + " High Scores"; }

std::string HiScoreLine(const door::HiScoreEntry& e) {
  char score[8];
  std::snprintf(score, sizeof score, "%2d", int(e.gameData[0]));
  return door::HiScoreFormatName(e) + "     " + score;
}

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

void StartDoor() {
  ResetGame();
  door::LibraryStart();
  pc::rt::Randomize();
  door::DoorStartup();
  door::SetPresentation(true);
}

void PlayGame() {
  GameState& g = Game();
  for (;;) {
    if (GetPlayerMove() == kKeyEsc) {
      ShowMessage(true, g.gameOver ? "Exiting program." : "Game aborted.");
      break;
    }
    PlayTurn();
    if (!HasLegalMove(g.board, kCaller) && !HasLegalMove(g.board, kComputer)) {
      g.gameOver = true;
      FinishGame();
    }
  }
  if (!door::CallTimeLimit().Expired()) ShowHighScores();
}

void EndDoor() {
  door::HiScoreClose(Game().hiScore);
  door::DoorExit();
}

void RunOrbflip() {
  StartDoor();
  if (const uint8_t level = SkillMenu(); level != 0) {
    Game().skill = level;
    NewGame(true);
    PlayGame();
  }
  EndDoor();
}

}  // namespace orbflip

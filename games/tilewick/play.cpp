#include "games/tilewick/play.h"

#include <optional>
#include <string>

#include "doorkit/comm/terminal.h"
#include "doorkit/files/hiscore.h"
#include "doorkit/rip/dialogs.h"
#include "doorkit/rip/ripwriter.h"
#include "doorkit/rip/textvars.h"
#include "doorkit/startup/callinfo.h"
#include "doorkit/startup/timers.h"
#include "games/common/choices.h"
#include "games/common/scores.h"
#include "games/tilewick/screen.h"

namespace tilewick {

namespace {

constexpr std::string_view kCredit = "A sliding tile puzzle";

bool Rip() { return door::CallInfo().ripActive; }

class Tilewick : public games::DoorGame {
 public:
  void Reset() override { ResetGame(); }
  bool UsesPresentation() const override { return false; }
  bool AskOpeningQuestion() override {
    const uint8_t size = SelectPuzzleSize();
    if (size != 0) Game().puzzle.size = size;
    return size != 0;
  }
  void NewGame(bool openFile) override { tilewick::NewGame(openFile); }
  uint8_t GetPlayerMove() override { return tilewick::GetPlayerMove(); }
  void PlayTurn(uint8_t key) override { tilewick::PlayTurn(key); }
  bool GameOver() const override { return Game().puzzle.gameOver; }
  void ShowMessage(bool toRip, std::string_view text) override { tilewick::ShowMessage(toRip, text); }
  void Redraw() override {
    DrawGameScreen();
    ShowTurnMessage(true);
  }
  void ShowClosingHighScores() override { ShowHighScores(true); }
  door::HiScore& HiScoreFile() override { return Game().hiScore; }
  std::string_view AbortedText() const override { return "Puzzle aborted."; }
};

// The input loop's next key: ESC when the time is up, else the next queued
// label, else the caller's key (upper-cased). The tile style
// is sent again when the time-left button sent its own meanwhile.
uint8_t NextKey() {
  GameState& g = Game();
  door::TimeLimit& limit = door::CallTimeLimit();
  if (limit.Expired()) {
    limit.Refresh();
    return kKeyEsc;
  }
  if (!g.puzzle.queue.IsEmpty()) return g.puzzle.queue.Pop();
  door::StyleUntouched() = true;
  bool click = false;
  const uint8_t key = door::UpperCase(games::NextCommandKey(click));
  if (!door::StyleUntouched() && g.tileStyleCurrent) SetTileStyle();
  return key;
}

bool SavesMouseFields(uint8_t key) {
  return key == kKeyAbout || key == kKeyNew || key == kKeyTurns || key == kKeyScores || key == kKeyEsc;
}

// The mix-up question for a terminal without pick lists: a row of ten
// level buttons over the middle of the board, each sending its digit, and
// the question in the message bar. The board under the row is saved and
// put back, and the buttons' fields go with it.
class MixupButtons {
 public:
  MixupButtons() {
    GameState& g = Game();
    const games::BoardClient& b = g.client;
    g.tileStyleCurrent = false;  // the buttons' style follows the message
    ShowMessage(true, kMixupPrompt);
    x_ = b.x0 + (b.width - kRowWidth) / 2;
    y_ = b.y0 + (b.height - kRowHeight) / 2;
    door::RipGetImage(x_ - 1, y_ - 1, x_ + kRowWidth, y_ + kRowHeight, 0);
    door::RipFontStyle(0, 0, 1, 0);
    door::RipButtonStyle(kWidth, kHeight, 2, 10034, kBevel, 14, 0, 15, 8, 7, 0, 2, 15, 7, 0);
    door::ButtonList list;
    for (char level = '0'; level <= '9'; ++level) {
      const std::string digit(1, level);
      games::AddButton(list, games::ButtonSpec{uint16_t(level), digit, digit}, 0);
    }
    list.Draw(false, x_ + kBevel, y_ + kBevel, kRowWidth - 2 * kBevel, kWidth, kHeight, kGap + 2 * kBevel);
    door::RipEndScene();
  }
  ~MixupButtons() {
    door::RipPutImage(x_ - 1, y_ - 1, 0, 0);
    door::RipKillMouseFields();
    SetTileStyle();
    door::RipFlush();
  }
  MixupButtons(const MixupButtons&) = delete;
  MixupButtons& operator=(const MixupButtons&) = delete;

 private:
  // Each button's bevel lies outside its face of kWidth x kHeight.
  static constexpr int32_t kWidth = 18, kHeight = 16, kBevel = 2, kGap = 3;
  static constexpr int32_t kRowWidth = 10 * (kWidth + 2 * kBevel) + 9 * kGap;
  static constexpr int32_t kRowHeight = kHeight + 2 * kBevel;
  int32_t x_ = 0, y_ = 0;
};

void TurnsBox() {
  const Puzzle& pz = Game().puzzle;
  const std::string title = SizeText(pz.size) + "Level " + std::to_string(pz.level) + " Puzzle";
  const std::string prompt = "You have used " + std::to_string(pz.turns) + " turns.";
  door::ChoiceMenu(nullptr, "O", title, prompt);
  ShowTurnMessage(false);
}

}  // namespace

games::DoorGame& Program() {
  static Tilewick program;
  return program;
}

uint8_t SelectPuzzleSize() {
  static constexpr games::ButtonSpec kSizes[] = {{'4', "4x4", "4"}, {'5', "5x5", "5"}, {'6', "6x6", "6"}};
  const uint8_t at =
      games::AskChoice(kSizes, kGameName, Rip() ? "Select A Puzzle Size:" : "Select A Puzzle Size (4/5/6):");
  return at == 0 ? 0 : uint8_t(at + 3);
}

void NewGame(bool openFile) {
  GameState& g = Game();
  if (openFile) {
    door::HiScoreInit(g.hiScore, std::string(kHiScoreFile), kHiScoreTables);
    door::HiScoreOpen(g.hiScore);
  }
  Puzzle& pz = g.puzzle;
  ResetPuzzle(pz, pz.size);
  const door::CallInfoRecord& ci = door::CallInfo();
  pz.textCaller = ci.remote && !ci.ripActive;
  pz.view = &ScreenView();
  g.tileStyleCurrent = false;
  DrawGameScreen();
  pz.gameOver = false;
  pz.level = int16_t(AskMixupFactor());
  Jumble(pz, pz.level);
  ShowTurnMessage(true);
}

int AskMixupFactor() {
  door::TimeLimit& limit = door::CallTimeLimit();
  limit.ShowOff();
  const bool rip = Rip();
  const bool pickList = door::RipTerminalForm().pickLists;
  // A click on a tile must not answer the question (nor slide the tile):
  // the tiles' mouse fields are off while it is asked.
  if (rip) {
    door::RipSaveMouseFields();
    door::RipKillMouseFields();
  }
  std::optional<MixupButtons> buttons;
  if (rip && !pickList) buttons.emplace();
  uint8_t key = 0;
  do {
    if (rip && pickList) {
      door::RipQuery(0, kMixupQuery);
      door::RipFlush();
    } else if (!rip) {
      ShowMessage(true, "Enter jumble factor (0-9): ");
    }
    key = door::GetKey();
  } while (!(key >= '0' && key <= '9') && key != kKeyEsc);
  buttons.reset();
  if (rip) {
    door::RipRestoreMouseFields();
    door::RipFlush();
  }
  limit.ShowOn();
  return key == kKeyEsc ? 0 : key - '0';
}

uint8_t GetPlayerMove() {
  GameState& g = Game();
  Puzzle& pz = g.puzzle;
  uint8_t key = 0;
  do {
    std::optional<int> target;
    key = NextKey();
    const bool restoreFields = SavesMouseFields(key);
    bool restore = restoreFields;
    if (Rip() && restoreFields) door::RipQuery(0, "$SMF$");

    switch (key) {
      case kKeyAbout:
        if (!games::AboutCommand(Program(), kGameName, kVersion, kCredit)) restore = false;
        break;
      case kKeyRedraw:
        Program().Redraw();
        break;
      case kKeyMouseReport:
        target = int(door::GetKey()) - 47;
        break;
      case kKeyNew:
        if (const uint8_t size = SelectPuzzleSize(); size != 0) {
          pz.size = size;
          NewGame(false);
          restore = false;
        }
        break;
      case kKeyScores:
        ShowHighScores(!Rip());
        break;
      case kKeyTurns:
        TurnsBox();
        key = 0;
        break;
      case kKeyEsc:
        if (!games::ConfirmEnd(pz.gameOver, "Abort this Puzzle?")) key = 0;
        ShowTurnMessage(false);
        break;
      default:
        if (key < kKeyEsc) {
          // A local extended key comes as 0 and then its scan code, folded
          // here as the other games' GetKey folds it (128 + scan code).
          uint8_t code = key;
          if (key == 0) {
            const uint8_t scan = door::GetKey();
            code = scan < 128 ? uint8_t(scan + 128) : 0;
          }
          if (const auto step = games::CursorKeyStep(code)) {
            if (const int p = SlideTarget(pz, *step); p != 0) target = p;
          }
          key = 0;
        }
        break;
    }

    if (restore) {
      if (Rip()) {
        door::RipQuery(0, "$RMF$");
        SetTileStyle();
        door::RipFlush();
        ShowTurnMessage(false);
      } else {
        Program().Redraw();
      }
    }
    if (target) key = uint8_t(TileLabel(TileAt(pz, WrapTarget(*target, pz.Tiles())), pz.Tiles()));
    if (pz.gameOver && !door::CallTimeLimit().Expired() && key != kKeyEsc) key = 0;
  } while (key != kKeyEsc && TileFromKey(key, pz.Tiles()) == 0);
  return key;
}

void PlayTurn(uint8_t key) {
  Puzzle& pz = Game().puzzle;
  if (MoveTile(pz, key, true)) ++pz.turns;
  if (IsSolved(pz)) {
    pz.gameOver = true;
    Win();
    if (!Rip()) Program().Redraw();
  }
}

void Win() {
  GameState& g = Game();
  const Puzzle& pz = g.puzzle;
  games::AnnounceWin(Program(), "You took " + std::to_string(pz.turns) + " turns");
  door::HiScoreEntry entry;
  door::HiScoreStampEntry(entry);
  SetEntryScore(entry, pz.level, pz.turns);
  if (door::HiScoreInsert(g.hiScore, entry, pz.size - 3, BetterScore) == 0) return;
  if (Rip()) door::RipQuery(0, "$SMF$");
  ShowHighScores(!Rip());
  if (Rip()) {
    door::RipQuery(0, "$RMF$");
    door::RipFlush();
  }
}

void ShowHighScores(bool plainLocal) {
  GameState& g = Game();
  const int size = g.puzzle.size;
  games::ShowScoreTable(g.hiScore, plainLocal, size - 3, SizeText(size) + "High Scores", kScoreHeader, ScoreColumns);
}

void RunTilewick() { games::RunDoorGame(Program()); }

}  // namespace tilewick

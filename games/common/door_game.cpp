#include "games/common/door_game.h"

#include "doorkit/comm/terminal.h"
#include "doorkit/rip/dialogs.h"
#include "doorkit/rip/helpabout.h"
#include "doorkit/rip/localcon.h"
#include "doorkit/startup/callinfo.h"
#include "doorkit/startup/doorexit.h"
#include "doorkit/startup/doorstartup.h"
#include "doorkit/startup/librarystart.h"
#include "doorkit/startup/timers.h"
#include "pc/runtime/random.h"

namespace games {

void StartDoor(DoorGame& game) {
  game.Reset();
  door::LibraryStart();
  pc::rt::Randomize();
  door::DoorStartup();
  if (game.UsesPresentation()) door::SetPresentation(true);
  game.BeforeOpeningQuestion();
}

void PlayGame(DoorGame& game) {
  bool idle = false;
  for (;;) {
    const uint8_t key = game.GetPlayerMove();
    if (key == door::kKeyEsc) {
      idle = door::CallerWasIdle();
      game.ShowMessage(true, game.GameOver() ? "Exiting program." : game.AbortedText());
      break;
    }
    game.PlayTurn(key);
  }
  if (!door::CallTimeLimit().Expired() && !idle) game.ShowClosingHighScores();
}

void EndDoor(DoorGame& game) {
  door::HiScoreClose(game.HiScoreFile());
  door::DoorExit();
}

void RunDoorGame(DoorGame& game) {
  StartDoor(game);
  if (game.AskOpeningQuestion()) {
    game.NewGame(true);
    PlayGame(game);
  }
  EndDoor(game);
}

uint8_t NextCommandKey(bool& localClick) {
  localClick = false;
  door::TimeLimit& limit = door::CallTimeLimit();
  if (limit.Expired()) {
    limit.Refresh();
    return door::kKeyEsc;
  }
  const uint8_t key = door::GetKey();
  localClick = door::KeyCameFromMouse();
  return key;
}

bool ConfirmEnd(bool gameOver, std::string_view abortQuestion) {
  if (door::CallTimeLimit().Expired() || door::CallerWasIdle()) return true;
  return door::ChoiceMenu(nullptr, "YN", "", gameOver ? "Exit the Game?" : abortQuestion) == 'Y';
}

bool AboutCommand(DoorGame& game, std::string_view name, std::string_view version, std::string_view credit) {
  if (door::AboutBox(name, version, credit)) return true;
  game.Redraw();
  return false;
}

void AfterHelpBox(DoorGame& game) {
  const door::CallInfoRecord& ci = door::CallInfo();
  if (ci.remote && ci.ripActive) game.Redraw();
}

}  // namespace games

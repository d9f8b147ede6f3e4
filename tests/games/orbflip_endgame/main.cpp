// orbflip on the real machine, started like the door (command line, drop
// file, COM port) but on a board one move from the end: the caller's click
// on the top left square fills the board and the game is over. The game
// itself needs a second per move, so a played-out game would take a minute;
// this lets process tests finish games on many nodes at one moment.
#include "doorkit/startup/profile.h"
#include "games/orbflip/engine.h"
#include "games/orbflip/game.h"
#include "games/orbflip/play.h"
#include "games/orbflip/screen.h"
#include "pc/host/real_machine.h"

int main(int argc, char** argv) {
  door::SetProfile(door::StandardDoorProfile());
  return pc::host::RunMain(argc, argv, [] {
    using namespace orbflip;
    StartDoor();
    Game().skill = 1;
    NewGame(true);
    Board& b = Game().board;
    b.fill(kCaller);
    b[SquareIndex(1, 1)] = kEmpty;
    b[SquareIndex(2, 1)] = kComputer;
    DrawGameScreen();
    ShowTurnMessage(true);
    PlayGame();
    EndDoor();
  });
}

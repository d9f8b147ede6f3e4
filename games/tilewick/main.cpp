#include "doorkit/startup/profile.h"
#include "games/tilewick/play.h"
#include "pc/host/real_machine.h"

int main(int argc, char** argv) {
  door::SetProfile(door::PuzzleDoorProfile());
  return pc::host::RunMain(argc, argv, [] { tilewick::RunTilewick(); });
}

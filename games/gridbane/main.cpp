#include "doorkit/startup/profile.h"
#include "games/gridbane/play.h"
#include "pc/host/real_machine.h"

int main(int argc, char** argv) {
  door::SetProfile(door::StandardDoorProfile());
  return pc::host::RunMain(argc, argv, [] { gridbane::RunGridbane(); });
}

#include "doorkit/startup/profile.h"

namespace door {

namespace {
DoorProfile g_profile;
}

DoorProfile& Profile() { return g_profile; }
void SetProfile(const DoorProfile& p) { g_profile = p; }

DoorProfile StandardDoorProfile() { return DoorProfile{}; }

DoorProfile PuzzleDoorProfile() {
  DoorProfile p;
  p.puzzleForm = true;
  p.hasNoCarrierOption = false;
  p.timeButtonStyleUntouched = true;
  return p;
}

DoorProfile InstallerProfile() {
  DoorProfile p;
  p.installerForm = true;
  return p;
}

}  // namespace door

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
  p.parseSpeedTrims = false;
  p.commandLineFlowSpeedCode = 7;
  p.dropFileFlowForFastPort = false;
  p.comIrqClampTo4 = false;
  p.comMasterIrqOnly = true;
  p.comNonSpecificEoi = true;
  p.comMaskIrqAtClose = true;
  p.digiboardPlainDropDtr = true;
  p.plainGetKey = true;
  p.connectSpeedIsPortSpeed = true;
  p.refusesTextCaller = true;
  p.savesCallerTextWindow = false;
  p.buttonsAsOneText = true;
  p.choiceSavesMouseFields = false;
  p.choicePromptOnStatusRow = true;
  p.aboutOnStatusRow = true;
  p.plainDoorExit = true;
  p.plainLocalScores = true;
  return p;
}

DoorProfile InstallerProfile() {
  DoorProfile p;
  p.installerForm = true;
  p.guardedDateAdvance = true;
  p.hotRegionsWindowRelative = true;
  return p;
}

}  // namespace door

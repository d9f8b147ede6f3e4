// The form of the door library a program is built on. Programs differ only
// in named behaviours; the library asks the profile where the forms differ.
// Each program sets its profile once, before anything else runs.
#pragma once

namespace door {

struct DoorProfile {
  // The puzzle game's form of the library (no -n option, its flow-control
  // rule, untrimmed speed parsing, its GetKey, its dialogs and start-up).
  // Prefer adding a named behaviour below over asking this directly.
  bool puzzleForm = false;
  // The installer's copies of timing, mouse, file layer and host client.
  bool installerForm = false;

  // Named behaviours (each program's values are set by its factory below).
  bool hasNoCarrierOption = true;          // -n accepted
  bool timeButtonStyleUntouched = false;   // TimeLimit.Refresh leaves the text style alone
};

DoorProfile& Profile();
// The three forms.
DoorProfile StandardDoorProfile();
DoorProfile PuzzleDoorProfile();
DoorProfile InstallerProfile();
void SetProfile(const DoorProfile& p);

}  // namespace door

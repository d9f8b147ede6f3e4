// The form of the door library a program is built on. Programs differ only
// in named behaviours; the library asks the profile where the forms differ.
// Each program sets its profile once, before anything else runs.
#pragma once
#include <cstdint>

namespace door {

struct DoorProfile {
  // The puzzle game's form of the library (no -n option, its flow-control
  // rule, untrimmed speed parsing, its GetKey, its dialogs and start-up).
  // Prefer adding a named behaviour below over asking this directly.
  bool puzzleForm = false;
  // The installer's copies of timing, mouse, file layer and host client.
  bool installerForm = false;

  // Named behaviours (each program's values are set by its factory below).
  bool hasNoCarrierOption = true;         // -n accepted
  bool timeButtonStyleUntouched = false;  // TimeLimit.Refresh clears StyleUntouched() when it sends its style
  bool parseSpeedTrims = true;            // ParseSpeed trims trailing blanks too
  uint8_t commandLineFlowSpeedCode = 6;   // a port speed code from this up turns flow control on
  bool dropFileFlowForFastPort = true;    // a drop file's port speed above 2400 turns it on too
  bool guardedDateAdvance = false;        // DelayTicks advances the date only on the day it remembered
  bool hotRegionsWindowRelative = false;  // hot-region corners are taken inside the text window
  // The serial driver's edition.
  bool comIrqClampTo4 = true;          // ComSetPortEntry stores an IRQ above 15 as 4
  bool comMasterIrqOnly = false;       // IRQ 0-7 only (mask port 21h)
  bool comNonSpecificEoi = false;      // the handlers end interrupts with 20h to port 20h
  bool comMaskIrqAtClose = false;      // closing sets the IRQ's mask bit whatever it was before
  bool digiboardPlainDropDtr = false;  // Digiboard ComDropDtr: function 0Bh and the wait only
  // The terminal layer.
  bool plainGetKey = false;  // GetKey: no mouse, ReadAnyKey's byte as it is (no folding, upper-casing or hot regions)
  // Door start-up.
  bool connectSpeedIsPortSpeed = false;  // a connection speed not given becomes the port speed (not 2400)
  bool refusesTextCaller = false;        // a caller without RIPscrip is refused (no remote console)
  bool savesCallerTextWindow = true;     // "$STW$" is sent before the text window is reset
  // Dialogs and the end of the run.
  bool buttonsAsOneText = false;         // a button entry is one RIP button text of at most 40 characters
  bool choiceSavesMouseFields = true;    // the choice dialog saves and restores the caller's mouse fields
  bool choicePromptOnStatusRow = false;  // ChoiceMenu: no local window, the prompt on row 23 from column 15
  bool aboutOnStatusRow = false;         // AboutBox: "About " + name on row 23, no local window; no mouse fields saved
  bool plainDoorExit = false;            // DoorExit: always RIP_TEXT_WINDOW 0,0,79,23; no pause, no hot regions to free
  // High scores.
  bool plainLocalScores = false;  // HiScoreShow: plain lines locally when asked, else nothing local
};

DoorProfile& Profile();
// The three forms.
DoorProfile StandardDoorProfile();
DoorProfile PuzzleDoorProfile();
DoorProfile InstallerProfile();
void SetProfile(const DoorProfile& p);

}  // namespace door

#include "doorkit/startup/doorexit.h"

#include "doorkit/comm/multitasker.h"
#include "doorkit/comm/terminal.h"
#include "doorkit/rip/localcon.h"
#include "doorkit/rip/ripwriter.h"
#include "doorkit/rip/textvars.h"
#include "doorkit/startup/callinfo.h"
#include "doorkit/startup/profile.h"
#include "doorkit/startup/timers.h"
#include "pc/runtime/console.h"

namespace door {

namespace {

// The caller's text window as the puzzle game's form always leaves it, and
// as the host's is rebuilt for a terminal without "$RTW$".
void FullTextWindow() {
  RipTextWindow(0, 0, 79, 23, 1, 2);
  pc::rt::GotoXY(1, 24);
}

void HandBackRipScreen() {
  const CallInfoRecord& ci = CallInfo();
  RipKillMouseFields();
  if (Profile().plainDoorExit) {
    FullTextWindow();
  } else if (!ci.underHost) {
    RipResetWindows();
  } else if (RipRevisionAtLeast(1, 53)) {
    RipRestoreTextWindow();  // the text window the host had
  } else {
    FullTextWindow();
  }
  RipFlush();
}

}  // namespace

void DoorExit() {
  const bool plain = Profile().plainDoorExit;
  if (CallInfo().ripActive) HandBackRipScreen();
  WaitOutputDrained();
  if (!plain) DelayTicks(6);

  // The banner row goes; only the operator's screen is touched.
  SwapHostVideoHooks();
  pc::rt::Window(1, 1, 80, 25);
  pc::rt::SetTextAttr(pc::rt::LightGray);
  pc::rt::GotoXY(1, 25);
  pc::rt::Write(' ');
  pc::rt::ClrEol();
  SwapHostVideoHooks();

  if (!plain) FreeLocalHotRegions();
}

}  // namespace door

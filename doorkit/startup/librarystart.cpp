#include "doorkit/startup/librarystart.h"

#include "bbsfiles/config.h"
#include "doorkit/comm/comport.h"
#include "doorkit/comm/hostservice.h"
#include "doorkit/comm/mouse.h"
#include "doorkit/comm/multitasker.h"
#include "doorkit/comm/remotecon.h"
#include "doorkit/comm/terminal.h"
#include "doorkit/files/fileshare.h"
#include "doorkit/rip/dialogs.h"
#include "doorkit/rip/localcon.h"
#include "doorkit/rip/ripwriter.h"
#include "doorkit/startup/callinfo.h"
#include "doorkit/startup/doorlog.h"
#include "doorkit/startup/status.h"
#include "doorkit/startup/timers.h"
#include "pc/machine/machine.h"

namespace door {

void LibraryStart() {
  // First, so that its end line comes after every other exit procedure.
  DoorLogStart();
  pc::M().SetCallerTextScreen(false);
  ResetCallInfo();
  CallTimeLimit() = TimeLimit{};
  StyleUntouched() = false;

  DetectMultitasker();
  // Before the game's own service goes on 7Eh: is the host's there?
  HostClientStart();
  ComStartUnit();
  RipWriterStart(HostWriteBlock);
  FileShareInit();
  bbs::BbsFilesInit();
  MouseStart();
  TerminalStart();
  // The screen layers: the local console mirror and the ANSI remote
  // console; then the dialogs' colours and the status field.
  LocalConsoleStart();
  RemoteConsoleStart();
  DialogsStart();
  StatusStart();
}

}  // namespace door

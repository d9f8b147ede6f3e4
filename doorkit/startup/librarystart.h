// The start of the door library: every unit starts in a fixed order before
// the game's own code runs, each one resetting its state, so that one
// process can run a program many times.
#pragma once

namespace door {

// Called once by each game's main program, after it set its profile and
// before DoorStartup. The order: the call record and the time limit,
// multitasker detection, the host-service client (which notes whether the
// host's resident service is there), the port driver with the game's own
// 7Eh service and 79h mark, the RIP writer with its output sink set to the
// host service, the file-sharing layer, the host data-file readers, the
// local mouse, the terminal layer, the screen layers (the local console
// mirror, the ANSI remote console), the dialogs and the status field.
void LibraryStart();

}  // namespace door

// The sysop's view of the machine: the screen, the local keyboard and the
// mouse on a terminal, or headless.
//
// KRPC_CONSOLE chooses the terminal: unset (or "tty") the controlling
// terminal, "none" no terminal, a device path that terminal. The terminal
// is taken only once a program draws or asks for a key, and given up when
// the caller's line turns out to run over it. Headless, the screen still
// exists (programs read it back), local keys never arrive, and each line a
// program ends with a line feed through the console unit is copied to
// standard error, unless standard error is the caller's line.
#pragma once
#include "pc/machine/machine.h"

namespace pc::host {

enum class SysopView { kWaiting, kTerminal, kHeadless };

// Attaches the sysop's view to a machine with its BIOS installed (owned by
// the machine; the terminal is restored when it goes away).
void AttachSysopConsole(Machine& m);

// The view of the current machine's sysop console (kHeadless when none).
SysopView CurrentSysopView();

// The caller's line runs over this descriptor. When it is the sysop's
// terminal, the screen goes headless (the terminal is restored first, so
// call this before changing the descriptor's modes); when it is standard
// error, lines are no longer copied there.
void CallersLineUses(int fd);

}  // namespace pc::host

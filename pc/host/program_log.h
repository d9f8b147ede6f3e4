// The program's log on the host: KRPC_LOG names a file to which each line
// is appended, headed by the local date and time, the program's name and
// its process id. The file is opened for each line (so a rotated log is
// followed) with O_APPEND, and each line goes in one write: several nodes
// may share one file without their lines mixing.
#pragma once
#include <string>
#include <string_view>

#include "pc/machine/machine.h"

namespace pc::host {

// Sets the machine's log sink when the KRPC_LOG setting names a file.
void InstallProgramLog(Machine& m);

// One line of the log as written: "2026-12-21 18:44:53 orbflip[1234]: text\n".
// Line ends inside the text become blanks, so one call stays one line, and
// other control characters dots.
std::string ProgramLogLine(std::string_view program, long pid, std::string_view text);

}  // namespace pc::host

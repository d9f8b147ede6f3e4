// Reading the caller's facts from a DOOR.SYS or PCBOARD.SYS drop file in
// CallInfo's drop-file path. Only what the command line left unset is
// filled. A file that cannot be read ends the program with the I/O error
// code as exit code (100 for a read past its end).
#pragma once

namespace door {

// False when DOOR.SYS does not exist there (any file attribute matches).
bool ReadDoorSys();
// False when PCBOARD.SYS does not exist there.
bool ReadPcboardSys();

// The exit code of a read past the end of a file.
inline constexpr int kIoReadPastEnd = 100;

}  // namespace door

// Reading the caller's facts from a DOOR.SYS, PCBOARD.SYS or DOOR32.SYS drop file in
// CallInfo's drop-file path. Only what the command line left unset is
// filled. A file that cannot be read ends the program with the I/O error
// code as exit code (100 for a read past its end).
#pragma once
#include <cstdint>

namespace door {

// False when DOOR.SYS does not exist there (any file attribute matches).
bool ReadDoorSys();
// False when PCBOARD.SYS does not exist there.
bool ReadPcboardSys();
// False when DOOR32.SYS does not exist there. Its caller's connection (an
// inherited descriptor) becomes the line of the COM port the door opens;
// `securityLevel` gets the caller's level. A malformed file ends the
// program with exit code 1 and one line naming the line of the file.
bool ReadDoor32Sys(uint16_t& securityLevel);

// The exit code of a read past the end of a file.
inline constexpr int kIoReadPastEnd = 100;

}  // namespace door

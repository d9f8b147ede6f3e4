// DOOR.SYS as a BBS writes it, read as the door reads it from -p.
#include "doorkit/startup/cmdline.h"
#include "doorkit/startup/dropfile.h"
#include "fuzz/sim_door.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kr::fuzz::WriteScratch("DOOR.SYS", data, size);
  const int code = kr::fuzz::RunDoor({"-pD:\\"}, [] {
    door::ParseCommandLine();
    kr::fuzz::Require(door::ReadDoorSys(), "the file is found");
    kr::fuzz::CheckCallInfo();
  });
  // Read, a fatal error (1) or an I/O error (100).
  kr::fuzz::Require(code == 0 || code == 1 || code == 100, "an exit code of the readers");
  return 0;
}

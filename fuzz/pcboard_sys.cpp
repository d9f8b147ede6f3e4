// PCBOARD.SYS as a BBS writes it, read as the door reads it from -p.
#include "doorkit/startup/dropfile.h"
#include "fuzz/sim_door.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kr::fuzz::FuzzDropFile("PCBOARD.SYS", door::ReadPcboardSys, data, size);
  return 0;
}

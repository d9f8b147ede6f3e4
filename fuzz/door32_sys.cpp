// DOOR32.SYS as a BBS writes it, read as the door reads it from -p, on a
// machine whose ports take any descriptor but 13 (and -1, which stands for a
// handle that is no descriptor, left for a port's setting to decide).
#include <string>

#include "doorkit/startup/dropfile.h"
#include "fuzz/sim_door.h"
#include "pc/machine/machine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kr::fuzz::FuzzDropFile(
      "DOOR32.SYS",
      [] {
        pc::M().SetInheritedLineBinder([](const pc::Machine::InheritedLine& l) -> std::string {
          kr::fuzz::Require(l.descriptor >= -1 && l.com >= 1 && l.com <= 8, "a descriptor for a COM port");
          return l.descriptor == 13 || l.descriptor < 0 ? "descriptor " + std::to_string(l.descriptor) + " is not open"
                                                        : "";
        });
        uint16_t security = 0;
        return door::ReadDoor32Sys(security);
      },
      data, size);
  return 0;
}

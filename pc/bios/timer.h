// The clock BIOS, interrupt 1Ah: the tick count since midnight and the
// midnight flag, from the machine's clock.
#pragma once
#include <cstdint>

#include "pc/machine/regs.h"

namespace pc {
class Machine;
}

namespace pc::bios {

class TimerBios {
 public:
  explicit TimerBios(Machine& m) : m_(m) {}
  // 00h: CX:DX = ticks, AL = midnight flag (cleared by the read, as the
  // BIOS does). Other functions are not there: carry set.
  void Handle(Regs& r);

 private:
  Machine& m_;
};

// Through interrupt 1Ah, function 00h.
uint32_t ReadTickCount(bool* midnight = nullptr);

}  // namespace pc::bios

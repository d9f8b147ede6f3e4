/*
 * Splits the 32-bit tick count into CX:DX for the caller, and joins it again on the program's
 * side.
 */
#include "pc/bios/timer.h"

#include "pc/machine/machine.h"

namespace pc::bios {

void TimerBios::Handle(Regs& r) {
  if (r.ah() != 0x00) {
    r.set_carry(true);
    return;
  }
  uint32_t t = m_.ReadTicks();
  bool midnight = m_.clock().MidnightFlag();
  // One read uses the flag up, even if its caller ignores AL.
  if (midnight) m_.clock().ClearMidnightFlag();
  r.cx = uint16_t(t >> 16);
  r.dx = uint16_t(t);
  r.set_al(midnight ? 1 : 0);
  r.set_carry(false);
}

uint32_t ReadTickCount(bool* midnight) {
  Regs r;
  r.ax = 0;
  Intr(0x1A, r);
  if (midnight) *midnight = r.al() != 0;
  return (uint32_t(r.cx) << 16) | r.dx;
}

}  // namespace pc::bios

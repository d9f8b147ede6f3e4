// A Digiboard-style int 14h driver: the BIOS functions 00h-03h plus the
// extended set a door uses (extended initialise, block I/O, buffer counts,
// flush, hold, RTS, handshaking and flow thresholds). AH = function, DX =
// port (0 = COM1).
#pragma once
#include <memory>
#include <vector>

#include "pc/drivers/int14.h"
#include "pc/drivers/serial_engine.h"

namespace pc::drivers {

class Digiboard : public Int14Driver {
 public:
  Digiboard(Machine& m, const std::vector<devices::ComAddress>& ports);
  ~Digiboard() override;

  void Handle(Regs& r);

 private:
  SerialEngine* Port(uint16_t dx);
  uint16_t Status(SerialEngine& e);

  std::vector<std::unique_ptr<SerialEngine>> ports_;
  VectorHook hook_;
};

}  // namespace pc::drivers

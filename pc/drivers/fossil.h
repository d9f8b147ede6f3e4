// A FOSSIL driver (revision 5 function set) on interrupt 14h: AH = function,
// DX = port (0 = COM1). Requests for a port it does not drive go on to
// whatever was on 14h before.
#pragma once
#include <memory>
#include <vector>

#include "pc/drivers/int14.h"
#include "pc/drivers/serial_engine.h"

namespace pc::drivers {

class Fossil : public Int14Driver {
 public:
  static constexpr uint16_t kSignature = 0x1954;
  static constexpr uint8_t kRevision = 5;
  static constexpr uint8_t kHighestFunction = 0x1B;

  Fossil(Machine& m, const std::vector<devices::ComAddress>& ports);
  ~Fossil() override;

  void Handle(Regs& r);

 private:
  SerialEngine* Port(uint16_t dx);
  uint16_t Status(SerialEngine& e);
  void LineSettings(SerialEngine& e, size_t port, uint8_t al);
  void Info(SerialEngine& e, size_t port, Regs& r);

  Machine& m_;
  std::vector<std::unique_ptr<SerialEngine>> ports_;
  std::vector<uint8_t> settings_;  // last line-setting byte per port
  FarPtr ident_{};
  VectorHook hook_;
};

}  // namespace pc::drivers

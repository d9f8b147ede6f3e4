// The PC's two 8259A interrupt controllers: master at 20h/21h (IRQ 0-7,
// vectors 08h-0Fh), slave at A0h/A1h (IRQ 8-15, vectors 70h-77h) cascaded on
// the master's IRQ 2. Edge triggered, fixed priority by IRQ number; the
// masks start as a PC BIOS leaves them (only IRQ 0, 1, 2, 6, 12, 13, 14 on).
#pragma once
#include <cstdint>
#include <vector>

#include "pc/machine/machine.h"

namespace pc::devices {

class Pic8259Pair : public IrqController, public PortDevice {
 public:
  // Claims the ports and becomes the machine's controller. Like a BIOS,
  // puts a handler that only acknowledges on every IRQ vector that is empty.
  explicit Pic8259Pair(Machine& m);
  ~Pic8259Pair() override;

  void SetLine(int irq, bool high) override;
  int Pending() const override;
  uint8_t Acknowledge(int irq) override;

  uint8_t In(uint16_t port) override;
  void Out(uint16_t port, uint8_t value) override;

  // For tests and diagnostics.
  uint16_t inService() const { return uint16_t(chip_[0].isr | (chip_[1].isr << 8)); }
  uint16_t requests() const { return uint16_t(chip_[0].irr | (chip_[1].irr << 8)); }

 private:
  struct Chip {
    uint8_t irr = 0, imr = 0, isr = 0, lines = 0;
    uint8_t base = 0;
    bool readIsr = false;
    int initStep = 0;  // 0 = operating; 2..4 = expecting ICW2..ICW4
    bool needIcw4 = false;
  };
  // Highest-priority unmasked request not held off by a service in
  // progress, as a bit number, or -1. `cascade` adds the slave's request.
  static int Highest(const Chip& c, uint8_t extra);
  void Command(Chip& c, uint8_t v);
  void Data(Chip& c, uint8_t v);

  Machine& m_;
  Chip chip_[2];
  PortClaim master_, slave_;
  std::vector<VectorHook> defaults_;
};

}  // namespace pc::devices

#include "pc/devices/pic8259.h"

namespace pc::devices {

Pic8259Pair::Pic8259Pair(Machine& m) : m_(m) {
  chip_[0].base = 0x08;
  chip_[1].base = 0x70;
  // The masks a PC BIOS leaves: timer, keyboard, cascade and floppy on the
  // master; mouse, coprocessor and disk on the slave. Serial IRQs 3 and 4
  // stay masked until a driver opens its port.
  chip_[0].imr = 0xB8;
  chip_[1].imr = 0x8F;
  master_ = m.ClaimPorts(0x20, 0x21, this);
  slave_ = m.ClaimPorts(0xA0, 0xA1, this);
  m.SetIrqController(this);
  for (int irq = 0; irq < 16; ++irq) {
    uint8_t vec = uint8_t(irq < 8 ? 0x08 + irq : 0x70 + irq - 8);
    if (!m.GetVector(vec).IsNull()) continue;
    defaults_.emplace_back(m, vec, [irq](Regs&) {
      if (irq >= 8) M().Out(0xA0, 0x20);
      M().Out(0x20, 0x20);
    });
  }
}

Pic8259Pair::~Pic8259Pair() {
  if (m_.irqController() == this) m_.SetIrqController(nullptr);
}

void Pic8259Pair::SetLine(int irq, bool high) {
  if (irq < 0 || irq > 15) return;
  Chip& c = chip_[irq >> 3];
  uint8_t bit = uint8_t(1u << (irq & 7));
  bool was = c.lines & bit;
  if (high) {
    c.lines |= bit;
    if (!was) c.irr |= bit;  // rising edge
  } else {
    c.lines &= uint8_t(~bit);
    c.irr &= uint8_t(~bit);  // request withdrawn before it was taken
  }
}

int Pic8259Pair::Highest(const Chip& c, uint8_t extra) {
  uint8_t req = uint8_t((c.irr | extra) & ~c.imr);
  for (int i = 0; i < 8; ++i) {
    uint8_t bit = uint8_t(1u << i);
    if (c.isr & bit) return -1;  // this or a higher priority is being served
    if (req & bit) return i;
  }
  return -1;
}

int Pic8259Pair::Pending() const {
  int s = Highest(chip_[1], 0);
  int p = Highest(chip_[0], s >= 0 ? 0x04 : 0);
  if (p < 0) return -1;
  if (p == 2 && s >= 0) return 8 + s;
  return p == 2 && !(chip_[0].irr & 0x04) ? -1 : p;
}

uint8_t Pic8259Pair::Acknowledge(int irq) {
  if (irq >= 8) {
    Chip& s = chip_[1];
    uint8_t bit = uint8_t(1u << (irq - 8));
    s.irr &= uint8_t(~bit);
    s.isr |= bit;
    chip_[0].isr |= 0x04;
    return uint8_t(s.base + (irq - 8));
  }
  Chip& c = chip_[0];
  uint8_t bit = uint8_t(1u << irq);
  c.irr &= uint8_t(~bit);
  c.isr |= bit;
  return uint8_t(c.base + irq);
}

void Pic8259Pair::Command(Chip& c, uint8_t v) {
  if (v & 0x10) {  // ICW1
    c.initStep = 2;
    c.needIcw4 = v & 0x01;
    c.imr = 0;
    c.isr = 0;
    c.irr = 0;
    c.readIsr = false;
    return;
  }
  if (v & 0x08) {  // OCW3
    if (v & 0x02) c.readIsr = v & 0x01;
    return;
  }
  // OCW2
  // (The rotating forms A0h and E0h end the interrupt too; priorities stay
  // fixed, as PC software never rotates them.)
  uint8_t cmd = v & 0x60;
  if (cmd == 0x20) {  // non-specific EOI: the highest bit in service
    for (int i = 0; i < 8; ++i)
      if (c.isr & (1u << i)) {
        c.isr &= uint8_t(~(1u << i));
        break;
      }
  } else if (cmd == 0x60) {  // specific EOI
    c.isr &= uint8_t(~(1u << (v & 7)));
  }
}

void Pic8259Pair::Data(Chip& c, uint8_t v) {
  switch (c.initStep) {
    case 2:
      c.base = v & 0xF8;
      c.initStep = 3;
      return;
    case 3:
      c.initStep = c.needIcw4 ? 4 : 0;
      return;
    case 4:
      c.initStep = 0;
      return;
    default:
      c.imr = v;
  }
}

uint8_t Pic8259Pair::In(uint16_t port) {
  Chip& c = chip_[port >= 0xA0 ? 1 : 0];
  if (port & 1) return c.imr;
  return c.readIsr ? c.isr : c.irr;
}

void Pic8259Pair::Out(uint16_t port, uint8_t value) {
  Chip& c = chip_[port >= 0xA0 ? 1 : 0];
  if (port & 1)
    Data(c, value);
  else
    Command(c, value);
}

}  // namespace pc::devices

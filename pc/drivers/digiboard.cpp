#include "pc/drivers/digiboard.h"

#include <algorithm>
#include <iterator>

namespace pc::drivers {

namespace {

// Extended initialise (04h) rate codes.
constexpr uint32_t kRates[] = {110, 150, 300, 600, 1200, 2400, 4800, 9600, 19200, 38400, 57600, 76800, 115200};
// BIOS initialise (00h) speeds, AL bits 7-5.
constexpr uint32_t kBiosSpeeds[8] = {110, 150, 300, 600, 1200, 2400, 4800, 9600};

// 1Eh handshaking, BL: bits 0-1 hold the sender off with RTS, bit 4 obeys CTS.
constexpr uint8_t kHandshakeRts = 0x03;
constexpr uint8_t kHandshakeCts = 0x10;

}  // namespace

Digiboard::Digiboard(Machine& m, const std::vector<devices::ComAddress>& ports) {
  for (const auto& a : ports) ports_.push_back(a ? std::make_unique<SerialEngine>(m, a) : nullptr);
  hook_ = VectorHook(m, 0x14, [this](Regs& r) { Handle(r); });
}

Digiboard::~Digiboard() {
  hook_.Reset();
  ports_.clear();
}

SerialEngine* Digiboard::Port(uint16_t dx) { return dx < ports_.size() ? ports_[dx].get() : nullptr; }

uint16_t Digiboard::Status(SerialEngine& e) {
  uint8_t ah = 0;
  if (e.inCount()) ah |= 0x01;
  if (e.TakeOverrun()) ah |= 0x02;
  if (e.outFree()) ah |= 0x20;
  if (e.OutputEmpty()) ah |= 0x40;
  return uint16_t(ah << 8 | e.Msr());
}

void Digiboard::Handle(Regs& r) {
  SerialEngine* e = Port(r.dx);
  if (!e) {
    hook_.Chain(r);
    return;
  }
  switch (r.ah()) {
    case 0x00: {  // BIOS initialise: AL speed, parity, stop bits, length
      uint8_t al = r.al();
      uint8_t lcr = uint8_t(al & 0x07);
      if ((al & 0x18) == 0x08) lcr |= 0x08;
      if ((al & 0x18) == 0x18) lcr |= 0x18;
      e->Open();
      e->SetFormat(kBiosSpeeds[al >> 5], lcr);
      r.ax = Status(*e);
      return;
    }
    case 0x01: {  // send, waiting for room; AH status
      uint8_t b = r.al();
      if (e->isOpen()) e->WaitFor([&] { return e->outFree() > 0; });
      bool ok = e->Put(b);
      r.ax = uint16_t((Status(*e) & 0xFF00) | b);
      if (!ok) r.set_ah(uint8_t(r.ah() | 0x80));
      return;
    }
    case 0x02: {  // receive, waiting; AH bit 7 when nothing came
      if (e->isOpen()) e->WaitFor([&] { return e->inCount() > 0; });
      int b = e->Get();
      r.ax = b < 0 ? 0x8000 : uint16_t(b);
      return;
    }
    case 0x03:
      r.ax = Status(*e);
      return;
    case 0x04: {  // extended initialise: AL break, BH parity, BL stop bits, CH length, CL rate
      uint8_t lcr = uint8_t(r.ch() & 0x03);
      if (r.bl()) lcr |= 0x04;
      if (r.bh() == 1) lcr |= 0x08;
      if (r.bh() == 2) lcr |= 0x18;
      e->Open();
      e->SetFormat(r.cl() < std::size(kRates) ? kRates[r.cl()] : 38400, lcr);
      e->SetBreak(r.al() != 0);
      r.ax = Status(*e);
      return;
    }
    case 0x05:  // extended port control: AL 0 reads the modem control bits to BL, 1 sets them
      if (r.al() == 1) {
        e->SetDtr(r.bl() & 0x01);
        e->SetRts(r.bl() & 0x02);
      }
      r.set_bl(uint8_t(e->Msr()));
      return;
    case 0x07:
      e->SetBreak(r.al() != 0);
      return;
    case 0x08: {  // peek; FFFFh when empty
      int b = e->Peek();
      r.ax = b < 0 ? 0xFFFF : uint16_t(b);
      return;
    }
    case 0x0B:  // hang up: DTR and RTS down
      e->SetDtr(false);
      e->SetRts(false);
      return;
    case 0x0E: {  // write block ES:BX, CX bytes; AX = bytes taken
      auto* p = static_cast<const uint8_t*>(r.buf);
      r.ax = p ? uint16_t(e->Write(p, r.cx)) : 0;
      return;
    }
    case 0x0F: {  // read block ES:BX, at most CX bytes; AX = bytes read
      auto* p = static_cast<uint8_t*>(r.buf);
      r.ax = p ? uint16_t(e->Read(p, r.cx)) : 0;
      return;
    }
    case 0x10:
      e->PurgeInput();
      return;
    case 0x11:
      e->PurgeOutput();
      return;
    case 0x12:
      r.ax = uint16_t(e->outFree());
      return;
    case 0x13:  // input count
      r.ax = uint16_t(e->inCount());
      return;
    case 0x17:
      e->HoldOutput(r.al() == 0);
      return;
    case 0x18:
      e->SetRts(r.al() != 0);
      return;
    case 0x1B:  // buffer sizes: BX input, CX output
      r.ax = 0;
      r.bx = uint16_t(SerialEngine::kInSize);
      r.cx = uint16_t(SerialEngine::kOutSize);
      return;
    case 0x1C:  // flow thresholds: AL 1 low water, 2 high water, in BX
      if (r.al() == 1) e->SetWaterMarks(r.bx, e->highWater());
      if (r.al() == 2) e->SetWaterMarks(e->lowWater(), r.bx);
      return;
    case 0x1E:  // handshaking: BL hardware lines (BH software flow is not offered)
      e->SetRtsFlow(r.bl() & kHandshakeRts);
      e->SetCtsFlow(r.bl() & kHandshakeCts);
      return;
    case 0x20:  // what close does to DTR/RTS: they stay up whatever AL says
      return;
    case 0x09:  // enable the port's interrupts
      e->Open();
      return;
    case 0xFC: {  // read, no wait; FFFFh when empty
      int b = e->Get();
      r.ax = b < 0 ? 0xFFFF : uint16_t(b);
      return;
    }
    case 0xFD:  // buffer counts: AL 0 input, 1 output (0 only once the UART is empty too), in CX
      if (r.al() == 1)
        r.cx = e->OutputEmpty() ? 0 : uint16_t(std::max<size_t>(1, e->outCount()));
      else
        r.cx = uint16_t(e->inCount());
      r.ax = 0;
      return;
    default:
      return;
  }
}

}  // namespace pc::drivers

#include "pc/drivers/fossil.h"

#include <cstring>

namespace pc::drivers {

namespace {

constexpr char kIdent[] = "Kestrune platform FOSSIL, revision 5";

// Line-setting byte: bits 7-5 speed, 4-3 parity, 2 stop bits, 1-0 length.
constexpr uint32_t kSpeeds[8] = {19200, 38400, 300, 600, 1200, 2400, 4800, 9600};

void* BufferArg(Regs& r) { return r.buf2 ? r.buf2 : r.buf; }

}  // namespace

Fossil::Fossil(Machine& m, const std::vector<devices::ComAddress>& ports) : m_(m) {
  for (const auto& a : ports) {
    ports_.push_back(a ? std::make_unique<SerialEngine>(m, a) : nullptr);
    settings_.push_back(0xE3);  // 9600 8N1
  }
  ident_ = m.Publish(const_cast<char*>(kIdent), sizeof kIdent);
  hook_ = VectorHook(m, 0x14, [this](Regs& r) { Handle(r); });
}

Fossil::~Fossil() {
  hook_.Reset();
  ports_.clear();
  m_.Unpublish(ident_);
}

SerialEngine* Fossil::Port(uint16_t dx) {
  if (dx >= ports_.size()) return nullptr;
  return ports_[dx].get();
}

uint16_t Fossil::Status(SerialEngine& e) {
  uint8_t ah = 0;
  if (e.inCount()) ah |= 0x01;
  if (e.TakeOverrun()) ah |= 0x02;
  if (e.outFree()) ah |= 0x20;
  if (e.OutputEmpty()) ah |= 0x40;
  uint8_t al = uint8_t((e.Msr() & 0xF0) | 0x08);  // bit 3 is always set
  return uint16_t(ah << 8 | al);
}

void Fossil::LineSettings(SerialEngine& e, size_t port, uint8_t al) {
  settings_[port] = al;
  uint8_t lcr = uint8_t((al & 0x03) | (al & 0x04));
  switch ((al >> 3) & 3) {
    case 1:
      lcr |= 0x08;
      break;  // odd
    case 3:
      lcr |= 0x18;
      break;  // even
    default:
      break;  // none
  }
  e.SetFormat(kSpeeds[al >> 5], lcr);
}

void Fossil::Info(SerialEngine& e, size_t port, Regs& r) {
  uint8_t info[19] = {};
  auto put16 = [&](size_t at, uint32_t v) {
    info[at] = uint8_t(v);
    info[at + 1] = uint8_t(v >> 8);
  };
  put16(0, sizeof info);
  info[2] = kRevision;
  info[3] = 1;
  put16(4, ident_.off);
  put16(6, ident_.seg);
  put16(8, SerialEngine::kInSize);
  put16(10, SerialEngine::kInSize - e.inCount());
  put16(12, SerialEngine::kOutSize);
  put16(14, e.outFree());
  info[16] = 80;
  info[17] = 25;
  info[18] = settings_[port];
  size_t n = std::min<size_t>(r.cx, sizeof info);
  if (void* dst = BufferArg(r))
    std::memcpy(dst, info, n);
  else
    n = 0;
  r.ax = uint16_t(n);
}

void Fossil::Handle(Regs& r) {
  uint8_t fn = r.ah();
  // Functions that are about the PC, not a port.
  switch (fn) {
    case 0x07:  // timer tick: interrupt, ticks a second, milliseconds a tick
      r.ax = uint16_t(18 << 8 | 0x1C);
      r.dx = 55;
      return;
    case 0x0D: {  // keyboard, no wait: FFFFh when nothing is there
      Regs k;
      k.ax = 0x0100;
      Intr(0x16, k);
      r.ax = k.zero() ? 0xFFFF : k.ax;
      return;
    }
    case 0x0E: {  // keyboard, wait
      Regs k;
      Intr(0x16, k);
      r.ax = k.ax;
      return;
    }
    case 0x11: {  // cursor position DH row, DL column
      Regs v;
      v.ax = 0x0200;
      v.dx = r.dx;
      Intr(0x10, v);
      return;
    }
    case 0x12: {
      Regs v;
      v.ax = 0x0300;
      Intr(0x10, v);
      r.dx = v.dx;
      return;
    }
    case 0x13: {  // character to the screen through DOS (ANSI)
      Regs d;
      d.ax = 0x0200;
      d.set_dl(r.al());
      Intr(0x21, d);
      return;
    }
    case 0x14:  // watchdog: the platform never reboots on a lost carrier
      return;
    case 0x15: {  // character to the screen through the BIOS
      Regs v;
      v.ax = uint16_t(0x0E00 | r.al());
      Intr(0x10, v);
      return;
    }
    case 0x16:  // timer tick chain: not offered
      r.ax = 0xFFFF;
      return;
    case 0x17:  // reboot: refused
      return;
    default:
      break;
  }

  if (fn == 0x04 && r.dx == 0x00FF) {  // no port: only the signature
    r.ax = kSignature;
    r.bx = uint16_t(kRevision << 8 | kHighestFunction);
    return;
  }
  SerialEngine* e = Port(r.dx);
  if (!e) {
    hook_.Chain(r);
    return;
  }
  size_t port = r.dx;
  switch (fn) {
    case 0x00:
      LineSettings(*e, port, r.al());
      r.ax = Status(*e);
      return;
    case 0x01: {  // send, waiting for room
      uint8_t b = r.al();
      if (e->isOpen()) e->WaitFor([&] { return e->outFree() > 0; });
      e->Put(b);
      r.ax = Status(*e);
      return;
    }
    case 0x02: {  // receive, waiting
      if (e->isOpen()) e->WaitFor([&] { return e->inCount() > 0; });
      int b = e->Get();
      r.ax = b < 0 ? 0x8000 : uint16_t(b);  // AH bit 7: nothing came (carrier lost)
      return;
    }
    case 0x03:
      r.ax = Status(*e);
      return;
    case 0x04:
      e->Open();
      r.ax = kSignature;
      r.bx = uint16_t(kRevision << 8 | kHighestFunction);
      return;
    case 0x05:
      e->Close();
      return;  // DTR stays as it is
    case 0x06:
      e->SetDtr(r.al() != 0);
      return;
    case 0x08:  // drain
      if (e->isOpen()) e->WaitFor([&] { return e->OutputEmpty(); });
      return;
    case 0x09:
      e->PurgeOutput();
      return;
    case 0x0A:
      e->PurgeInput();
      return;
    case 0x0B:
      r.ax = e->Put(r.al()) ? 1 : 0;
      return;
    case 0x0C: {
      int b = e->Peek();
      r.ax = b < 0 ? 0xFFFF : uint16_t(b);
      return;
    }
    case 0x0F:  // flow control: bit 1 CTS/RTS (XON/XOFF bits 0 and 3 are not offered)
      e->SetCtsFlow(r.al() & 0x02);
      e->SetRtsFlow(r.al() & 0x02);
      return;
    case 0x10:  // bit 0: note ^C/^K; bit 1: hold the transmitter
      e->SetBreakCheck(r.al() & 0x01);
      e->HoldOutput(r.al() & 0x02);
      r.ax = e->TakeBreakSeen() ? 1 : 0;
      return;
    case 0x18: {  // read block, no wait
      auto* p = static_cast<uint8_t*>(BufferArg(r));
      r.ax = p ? uint16_t(e->Read(p, r.cx)) : 0;
      return;
    }
    case 0x19: {  // write block, no wait
      auto* p = static_cast<const uint8_t*>(BufferArg(r));
      r.ax = p ? uint16_t(e->Write(p, r.cx)) : 0;
      return;
    }
    case 0x1A:
      e->SetBreak(r.al() & 0x01);
      return;
    case 0x1B:
      Info(*e, port, r);
      return;
    default:
      return;  // unknown: registers unchanged
  }
}

}  // namespace pc::drivers

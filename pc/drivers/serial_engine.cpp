#include "pc/drivers/serial_engine.h"

#include <algorithm>

namespace pc::drivers {

using namespace devices::uart;

namespace {

// Interrupts off for a ring update that also touches the UART; the flag as
// it was afterwards.
class NoInterrupts {
 public:
  explicit NoInterrupts(Machine& m) : m_(m), was_(m.InterruptsEnabled()) { m.DisableInterrupts(); }
  ~NoInterrupts() {
    if (was_) m_.EnableInterrupts();
  }
  NoInterrupts(const NoInterrupts&) = delete;
  NoInterrupts& operator=(const NoInterrupts&) = delete;

 private:
  Machine& m_;
  bool was_;
};

uint8_t VectorOf(int irq) { return uint8_t(irq < 8 ? 0x08 + irq : 0x70 + (irq - 8)); }
uint16_t MaskPort(int irq) { return irq < 8 ? 0x21 : 0xA1; }

}  // namespace

SerialEngine::SerialEngine(Machine& m, devices::ComAddress addr) : m_(m), addr_(addr) {}

SerialEngine::~SerialEngine() { Close(); }

void SerialEngine::Open() {
  if (open_ || !present()) return;
  NoInterrupts cli(m_);
  hook_ = VectorHook(m_, VectorOf(addr_.irq), [this](Regs&) { Isr(); });
  // FIFO on, both cleared, receive trigger at 8; a 16550A answers with
  // IIR bits 6-7 set.
  m_.Out(Reg(kFcr), 0x87);
  fifo_ = (m_.In(Reg(kIir)) & kIirFifo) == kIirFifo;
  if (!fifo_) m_.Out(Reg(kFcr), 0x00);
  m_.In(Reg(kLsr));
  m_.In(Reg(kRbr));
  m_.In(Reg(kMsr));
  in_.clear();
  out_.clear();
  overrun_ = false;
  open_ = true;
  dtr_ = true;
  rts_ = true;
  rtsHeld_ = false;
  WriteMcr();  // a line that waits for its caller does so here
  m_.Out(Reg(kIer), kIerRx | kIerThre | kIerLsr | kIerMsr);
  uint16_t mp = MaskPort(addr_.irq);
  uint8_t mask = m_.In(mp);
  uint8_t bit = uint8_t(1u << (addr_.irq & 7));
  maskWasSet_ = mask & bit;
  m_.Out(mp, uint8_t(mask & ~bit));
  if (addr_.irq >= 8) m_.Out(0x21, uint8_t(m_.In(0x21) & ~0x04));
}

void SerialEngine::Close() {
  if (!open_) return;
  NoInterrupts cli(m_);
  m_.Out(Reg(kIer), 0);
  open_ = false;
  WriteMcr();  // OUT2 off: the card no longer drives the IRQ
  if (maskWasSet_) {
    uint16_t mp = MaskPort(addr_.irq);
    m_.Out(mp, uint8_t(m_.In(mp) | (1u << (addr_.irq & 7))));
  }
  hook_.Reset();
}

void SerialEngine::WriteMcr() {
  uint8_t v = 0;
  if (dtr_) v |= kMcrDtr;
  if (rts_ && !rtsHeld_) v |= kMcrRts;
  if (open_) v |= kMcrOut2;
  m_.Out(Reg(kMcr), v);
}

void SerialEngine::SetFormat(uint32_t bps, uint8_t lcrBits) {
  if (!present() || bps == 0) return;
  uint32_t div = std::clamp<uint32_t>(115200 / bps, 1, 0xFFFF);
  NoInterrupts cli(m_);
  uint8_t keep = m_.In(Reg(kLcr)) & kLcrBreak;
  m_.Out(Reg(kLcr), kLcrDlab);
  m_.Out(Reg(kDll), uint8_t(div));
  m_.Out(Reg(kDlm), uint8_t(div >> 8));
  m_.Out(Reg(kLcr), uint8_t((lcrBits & 0x3F) | keep));
}

void SerialEngine::SetBreak(bool on) {
  if (!present()) return;
  uint8_t v = m_.In(Reg(kLcr));
  m_.Out(Reg(kLcr), uint8_t(on ? (v | kLcrBreak) : (v & ~kLcrBreak)));
}

// ---- interrupt level ---------------------------------------------------------

void SerialEngine::Isr() {
  for (int guard = 0; guard < 64; ++guard) {
    uint8_t iir = m_.In(Reg(kIir));
    if (iir & kIirNone) break;
    switch (iir & 0x0E) {
      case kIirLsr:
        if (m_.In(Reg(kLsr)) & kLsrOe) overrun_ = true;
        break;
      case kIirRx:
      case kIirTimeout:
        for (int n = 0; n < 16 && (m_.In(Reg(kLsr)) & kLsrDr); ++n) Store(m_.In(Reg(kRbr)));
        break;
      case kIirThre:
        Fill();
        break;
      default:  // modem status: CTS may have come back
        m_.In(Reg(kMsr));
        Fill();
        break;
    }
  }
  if (addr_.irq >= 8) {
    m_.Out(0xA0, uint8_t(0x60 + (addr_.irq & 7)));
    m_.Out(0x20, 0x62);
  } else {
    m_.Out(0x20, uint8_t(0x60 + addr_.irq));
  }
}

void SerialEngine::Store(uint8_t b) {
  if (breakCheck_ && (b == 0x03 || b == 0x0B)) breakSeen_ = true;
  if (in_.size() >= kInSize) {
    overrun_ = true;
    return;
  }
  in_.push_back(b);
  if (rtsFlow_ && !rtsHeld_ && in_.size() >= high_) {
    rtsHeld_ = true;
    WriteMcr();
  }
}

void SerialEngine::Fill() {
  if (!open_ || hold_ || out_.empty()) return;
  if (ctsFlow_ && !(m_.In(Reg(kMsr)) & kMsrCts)) return;
  if (!(m_.In(Reg(kLsr)) & kLsrThre)) return;
  for (int n = fifo_ ? 16 : 1; n > 0 && !out_.empty(); --n) {
    m_.Out(Reg(kThr), out_.front());
    out_.pop_front();
  }
}

void SerialEngine::Kick() {
  NoInterrupts cli(m_);
  Fill();
}

// ---- main line ---------------------------------------------------------------

bool SerialEngine::Put(uint8_t byte) {
  {
    NoInterrupts cli(m_);
    if (out_.size() >= kOutSize) return false;
    out_.push_back(byte);
  }
  Kick();
  return true;
}

size_t SerialEngine::Write(const uint8_t* p, size_t n) {
  size_t done = 0;
  {
    NoInterrupts cli(m_);
    while (done < n && out_.size() < kOutSize) out_.push_back(p[done++]);
  }
  Kick();
  return done;
}

bool SerialEngine::OutputEmpty() {
  Kick();
  return out_.empty() && (!present() || (m_.In(Reg(kLsr)) & kLsrTemt));
}

void SerialEngine::PurgeOutput() {
  NoInterrupts cli(m_);
  out_.clear();
  if (fifo_) m_.Out(Reg(kFcr), 0x85);  // clear the transmit FIFO too
}

void SerialEngine::HoldOutput(bool hold) {
  hold_ = hold;
  if (!hold) Kick();
}

int SerialEngine::Get() {
  int b = -1;
  {
    NoInterrupts cli(m_);
    if (in_.empty()) return -1;
    b = in_.front();
    in_.pop_front();
  }
  RtsAfterRead();
  return b;
}

int SerialEngine::Peek(size_t ahead) const { return ahead < in_.size() ? in_[ahead] : -1; }

size_t SerialEngine::Read(uint8_t* p, size_t n) {
  size_t done = 0;
  {
    NoInterrupts cli(m_);
    while (done < n && !in_.empty()) {
      p[done++] = in_.front();
      in_.pop_front();
    }
  }
  RtsAfterRead();
  return done;
}

void SerialEngine::PurgeInput() {
  {
    NoInterrupts cli(m_);
    in_.clear();
  }
  RtsAfterRead();
}

void SerialEngine::RtsAfterRead() {
  NoInterrupts cli(m_);
  if (rtsHeld_ && in_.size() <= low_) {
    rtsHeld_ = false;
    if (open_) WriteMcr();
  }
}

bool SerialEngine::TakeOverrun() {
  bool v = overrun_;
  overrun_ = false;
  return v;
}

bool SerialEngine::TakeBreakSeen() {
  bool v = breakSeen_;
  breakSeen_ = false;
  return v;
}

void SerialEngine::SetDtr(bool on) {
  dtr_ = on;
  if (present()) WriteMcr();
}

void SerialEngine::SetRts(bool on) {
  rts_ = on;
  if (present()) WriteMcr();
}

uint8_t SerialEngine::Msr() { return present() ? m_.In(Reg(kMsr)) : 0; }

void SerialEngine::SetCtsFlow(bool on) {
  ctsFlow_ = on;
  Kick();
}

void SerialEngine::SetRtsFlow(bool on) {
  rtsFlow_ = on;
  if (!on && rtsHeld_) {
    rtsHeld_ = false;
    if (open_) WriteMcr();
  }
}

void SerialEngine::SetWaterMarks(size_t low, size_t high) {
  high_ = std::clamp<size_t>(high, 1, kInSize);
  low_ = std::min(low, high_ - 1);
}

bool SerialEngine::WaitFor(const std::function<bool()>& done) {
  // A resident driver waits with interrupts on, whatever its caller had.
  bool was = m_.InterruptsEnabled();
  if (!was) m_.EnableInterrupts();
  bool ok = true;
  while (!done()) {
    if (!Carrier()) {
      ok = done();
      break;
    }
    m_.Idle();
  }
  if (!was) m_.DisableInterrupts();
  return ok;
}

}  // namespace pc::drivers

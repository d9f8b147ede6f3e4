// Kind 0: the UART programmed directly, with an interrupt handler that fills
// the input ring and drains the output ring. The handler owns the input
// ring's in index and the output ring's out index; the main line owns the
// others and changes shared indexes and flags only with interrupts
// disabled, enabling them again before any wait.
#include <array>

#include "doorkit/comm/combackend.h"
#include "doorkit/comm/multitasker.h"
#include "doorkit/startup/profile.h"
#include "pc/machine/machine.h"

namespace door::com {

namespace {

// Register bits (PC16550D).
constexpr uint8_t kLsrDataReady = 0x01;
constexpr uint8_t kLsrThrEmpty = 0x20;
constexpr uint8_t kMsrDeltaCts = 0x01;
constexpr uint8_t kMsrCts = 0x10;
constexpr uint8_t kMsrDcd = 0x80;
constexpr uint8_t kMcrDtr = 0x01;
constexpr uint8_t kMcrRts = 0x02;
constexpr uint8_t kMcrDtrRtsOut2 = 0x0B;
constexpr uint8_t kIirNonePending = 0x01;
constexpr uint8_t kIirCause = 0x06;
constexpr uint8_t kIirReceived = 0x04;
constexpr uint8_t kIirTransmitEmpty = 0x02;
constexpr uint8_t kIirFifoBits = 0xC0;
// FIFO on, DMA mode bit, receive trigger at 14 bytes.
constexpr uint8_t kFcrOn = 0xC9;
// FIFO off, both FIFOs cleared.
constexpr uint8_t kFcrOff = 0x06;
constexpr uint8_t kLcrDlab = 0x80;
constexpr uint8_t kLcr8N1 = 0x03;
// IER: received data, transmitter empty, modem status.
constexpr uint8_t kIerReceive = 0x01;
constexpr uint8_t kIerTransmit = 0x02;
constexpr uint8_t kIerModem = 0x08;

constexpr uint16_t kInMask = kComInSize - 1;    // 1FFFh
constexpr uint16_t kOutMask = kComOutSize - 1;  // 0FFFh
constexpr int kFifoBurst = 14;
constexpr int kUartFifoSize = 16;
// IIR reads one interrupt makes at most: each cause once and the final
// "none pending", with room for a modem line that moves meanwhile.
constexpr int kMaxCausePasses = 8;
// How long close waits for the transmit FIFO to empty (16 bytes at 110 bps
// take about 1.5 seconds).
constexpr uint32_t kFifoEmptyTicks = 37;
// Flow control: RTS drops when this little room is left, and rises again
// when more than kRtsRaiseFree is free (fewer than 1024 bytes waiting).
constexpr uint16_t kRtsDropFree = 4096;
constexpr uint16_t kRtsRaiseFree = 0x1C00;

struct UartState {
  uint16_t thr = 0, ier = 0, iir = 0, lcr = 0, mcr = 0, lsr = 0, msr = 0;
  uint16_t irq = 0;
  uint8_t eoi = 0;
  uint8_t vector = 0;
  uint16_t maskPort = 0x21;
  uint8_t maskBit = 0;
  bool fifo = false;
  bool irqWasEnabled = false;
  bool buffering = false;
  bool flow = false;
  std::array<uint8_t, kComInSize> in{};
  uint16_t inIn = 0, inOut = 0;
  std::array<uint8_t, kComOutSize> out{};
  uint16_t outIn = 0, outOut = 0, outMask = 0;
  bool idle = true;
  bool rtsRaised = true;
  uint16_t held = 0;
};

UartState u;
OwnedHook g_irqHook;

uint8_t In(uint16_t port) { return pc::M().In(port); }
void Out(uint16_t port, uint8_t v) { pc::M().Out(port, v); }

bool LsrShows(uint8_t bit) { return In(u.lsr) & bit; }
bool CtsUp() { return In(u.msr) & kMsrCts; }

// Room left in the input ring.
uint16_t InFree() {
  return u.inOut > u.inIn ? uint16_t(u.inOut - u.inIn - 1) : uint16_t(0x2000 - (u.inIn - u.inOut) - 1);
}

uint16_t InWaiting() { return uint16_t((u.inIn - u.inOut) & kInMask); }

// ---- interrupt level ----

void Store(uint8_t byte) {
  u.in[u.inIn] = byte;
  u.inIn = uint16_t((u.inIn + 1) & kInMask);
  // Full: the byte stays in the one free slot uncounted, so it is lost.
  if (u.inIn == u.inOut) u.inIn = uint16_t((u.inIn - 1) & kInMask);
  if (u.flow && u.rtsRaised && InFree() <= kRtsDropFree) {
    Out(u.mcr, uint8_t(In(u.mcr) & ~kMcrRts));
    u.rtsRaised = false;
  }
}

// Up to `max` bytes from the output ring to the THR; how many went.
int Send(int max) {
  int sent = 0;
  for (; sent < max; ++sent) {
    if (u.outIn == u.outOut) break;
    if (u.flow && !CtsUp()) break;
    Out(u.thr, u.out[u.outOut]);
    u.outOut = uint16_t((u.outOut + 1) & u.outMask);
    u.idle = false;
  }
  return sent;
}

void EndOfInterrupt() {
  if (Profile().comNonSpecificEoi) {
    Out(0x20, 0x20);
  } else if (u.irq < 8) {
    Out(0x20, u.eoi);
  } else {
    Out(0xA0, u.eoi);
    Out(0x20, 0x62);  // the cascade line, IRQ 2
  }
}

// One interrupt serves every cause the IIR shows, each direction moving at
// most one burst (14 bytes with a FIFO, one without). The 8259 takes an IRQ
// on a rising edge, and the UART holds INTR high while any enabled cause is
// pending: a cause left behind (a THR empty cause behind received data, as
// when bytes arrive while the port opens) would keep the line up with no new
// edge, and no interrupt would come again. When a burst is spent and its
// cause is back, INTR is made to fall and rise (IER off and on again, which
// also re-arms a THR empty cause the IIR read took) so the controller
// takes the rest as the next interrupt.
void Handler(pc::Regs&) {
  const int burst = u.fifo ? kFifoBurst : 1;
  int rxLeft = burst, txLeft = burst;
  bool settled = false;
  for (int pass = 0; pass < kMaxCausePasses; ++pass) {
    uint8_t iir = In(u.iir);
    if (iir & kIirNonePending) {
      settled = true;
      break;
    }
    uint8_t cause = iir & kIirCause;
    if (cause == kIirReceived) {
      if (!rxLeft) break;
      if (u.fifo) {
        for (; rxLeft && LsrShows(kLsrDataReady); --rxLeft) Store(In(u.thr));
      } else {
        Store(In(u.thr));
        rxLeft = 0;
      }
    } else if (cause == kIirTransmitEmpty) {
      if (!txLeft) break;
      u.idle = true;
      txLeft -= Send(txLeft);
    } else {
      uint8_t msr = In(u.msr);
      if ((msr & (kMsrCts | kMsrDeltaCts)) == (kMsrCts | kMsrDeltaCts)) {
        if (txLeft && LsrShows(kLsrThrEmpty)) txLeft -= Send(1);
      } else {
        u.idle = true;
      }
    }
  }
  if (!settled) {
    uint8_t ier = In(u.ier);
    Out(u.ier, 0);
    Out(u.ier, ier);
  }
  EndOfInterrupt();
}

// ---- main line ----

// Waits about a millisecond (no time slice given away: this is the polling
// writer's pace).
void WaitMillisecond() {
  pc::Machine& m = pc::M();
  uint64_t at = m.Now() + pc::kPitHz / 1000;
  pc::Registration wake = m.ScheduleAt(at, [] {});
  m.IdleUntil(at);
}

void WaitForCts() {
  while (!CtsUp()) GiveUpTimeSlice();
}

// Writes the byte at out when the transmitter is empty; this starts the
// chain of transmit interrupts.
void SendFromMainLine() {
  pc::DisableInterrupts();
  if (u.outIn != u.outOut && LsrShows(kLsrThrEmpty)) {
    Out(u.thr, u.out[u.outOut]);
    u.outOut = uint16_t((u.outOut + 1) & u.outMask);
    u.idle = false;
  }
  pc::EnableInterrupts();
}

void Kick() {
  if (u.flow) WaitForCts();
  SendFromMainLine();
}

void SetMcrBits(uint8_t set, uint8_t clear) {
  pc::DisableInterrupts();
  Out(u.mcr, uint8_t((In(u.mcr) | set) & ~clear));
  pc::EnableInterrupts();
}

void RaiseRtsAgain() {
  Out(u.mcr, uint8_t(In(u.mcr) | kMcrRts));
  u.rtsRaised = true;
}

class UartPort : public BackEnd {
 public:
  void Open() override {
    const OpenPort& p = Port();
    u.thr = p.regs.thr;
    u.ier = p.regs.ier;
    u.iir = p.regs.iir;
    u.lcr = p.regs.lcr;
    u.mcr = p.regs.mcr;
    u.lsr = p.regs.lsr;
    u.msr = p.regs.msr;
    u.irq = p.regs.irq;
    u.buffering = p.outputBuffering != 0;
    u.flow = p.hardwareFlow;
    u.eoi = uint8_t(0x60 + (u.irq & 7));
    // The puzzle edition knows the master controller only.
    if (Profile().comMasterIrqOnly || u.irq < 8) {
      u.vector = uint8_t(0x08 + (u.irq & 7));
      u.maskPort = 0x21;
    } else {
      u.vector = uint8_t(0x70 + (u.irq & 7));
      u.maskPort = 0xA1;
    }
    u.maskBit = uint8_t(1u << (u.irq & 7));

    uint16_t divisor = ComDivisor(p.speedCode);
    Out(u.lcr, kLcrDlab);
    Out(u.ier, uint8_t(divisor >> 8));
    Out(u.thr, uint8_t(divisor));
    Out(u.lcr, kLcr8N1);

    Out(u.iir, kFcrOn);
    u.fifo = (In(u.iir) & kIirFifoBits) != 0;

    pc::DisableInterrupts();
    g_irqHook.Install(u.vector, Handler);
    pc::EnableInterrupts();

    u.outMask = u.buffering ? kOutMask : 0;
    u.inIn = u.inOut = 0;
    u.outIn = u.outOut = 0;
    u.idle = true;
    u.rtsRaised = true;

    Out(u.ier, 0);
    Out(u.mcr, kMcrDtrRtsOut2);
    WaitTicks(2);

    uint8_t mask = In(u.maskPort);
    u.irqWasEnabled = !(mask & u.maskBit);
    Out(u.maskPort, uint8_t(mask & ~u.maskBit));
    if (u.fifo) Out(u.iir, kFcrOn);
    uint8_t ier = kIerReceive;
    if (u.buffering) ier |= kIerTransmit;
    if (u.buffering && u.flow) ier |= kIerModem;
    Out(u.ier, ier);
  }

  void Close() override {
    if (u.flow && !u.rtsRaised) {
      pc::DisableInterrupts();
      RaiseRtsAgain();
      pc::EnableInterrupts();
    }
    DrainOutput();
    if (u.fifo) {
      // Turning the FIFO off empties the transmit FIFO too: let what the
      // ring handed over leave first (bounded, should the line stall).
      uint32_t start = BiosTickCount();
      while (!LsrShows(kLsrThrEmpty) && TicksBetween(start, BiosTickCount()) < kFifoEmptyTicks) GiveUpTimeSlice();
      Out(u.iir, kFcrOff);
    }
    Out(u.ier, 0);
    if (!u.irqWasEnabled || Profile().comMaskIrqAtClose) Out(u.maskPort, uint8_t(In(u.maskPort) | u.maskBit));
    g_irqHook.Remove();
  }

  bool Carrier() override { return In(u.msr) & kMsrDcd; }

  void DropDtr() override {
    SetMcrBits(0, kMcrDtr);
    WaitTicks(6);
  }

  bool CharReady() override { return u.inIn != u.inOut || LsrShows(kLsrDataReady); }

  uint8_t ReadChar() override {
    pc::DisableInterrupts();
    if (u.inIn == u.inOut) {
      u.in[u.inIn] = In(u.thr);
      u.inIn = uint16_t((u.inIn + 1) & kInMask);
    }
    uint8_t b = u.in[u.inOut];
    u.inOut = uint16_t((u.inOut + 1) & kInMask);
    if (!u.rtsRaised && InFree() > kRtsRaiseFree) RaiseRtsAgain();
    pc::EnableInterrupts();
    return b;
  }

  // Bytes the UART holds are input too (ComCharReady counts them): those
  // the interrupt has not moved yet come into the ring first, so the peek
  // sees what ComReadChar will return.
  uint8_t PeekChar(uint16_t n) override {
    pc::DisableInterrupts();
    for (int i = 0; i < kUartFifoSize && InWaiting() <= n && LsrShows(kLsrDataReady); ++i) Store(In(u.thr));
    pc::EnableInterrupts();
    return u.in[(u.inOut + n) & kInMask];
  }

  void WriteChar(uint8_t ch) override {
    if (!u.buffering) {
      if (u.flow) WaitForCts();
      while (!LsrShows(kLsrThrEmpty)) WaitMillisecond();
      Out(u.thr, ch);
      return;
    }
    for (;;) {
      pc::DisableInterrupts();
      if (!u.idle && LsrShows(kLsrThrEmpty)) {
        In(u.iir);  // clears a transmit interrupt that is still pending
        u.idle = true;
      }
      if (uint16_t((u.outIn + 1) & u.outMask) != u.outOut) {
        u.out[u.outIn] = ch;
        u.outIn = uint16_t((u.outIn + 1) & u.outMask);
        pc::EnableInterrupts();
        break;
      }
      bool idle = u.idle;
      pc::EnableInterrupts();
      // A full ring behind an idle transmitter gets no interrupt to drain
      // it: start the transmitter from here.
      if (idle) Kick();
      GiveUpTimeSlice();
    }
    if (u.idle || LsrShows(kLsrThrEmpty)) Kick();
  }

  void HoldOutput() override {
    if (!u.buffering) return;
    pc::DisableInterrupts();
    u.held = u.outOut;
    u.outOut = u.outIn;
    pc::EnableInterrupts();
  }

  void ResumeOutput() override {
    if (!u.buffering) return;
    pc::DisableInterrupts();
    u.outOut = u.held;
    u.idle = true;
    bool queued = u.outIn != u.outOut;
    uint8_t last = 0;
    if (queued) {
      u.outIn = uint16_t((u.outIn - 1) & u.outMask);
      last = u.out[u.outIn];
    }
    pc::EnableInterrupts();
    if (queued) WriteChar(last);
  }

  void LowerRts() override { SetMcrBits(0, kMcrRts); }
  void RaiseRts() override { SetMcrBits(kMcrRts, 0); }

  void PurgeInput() override {
    pc::DisableInterrupts();
    u.inOut = u.inIn;
    if (!u.rtsRaised) RaiseRtsAgain();
    pc::EnableInterrupts();
  }

  void PurgeOutput() override {
    if (!u.buffering) return;
    pc::DisableInterrupts();
    u.outIn = u.outOut;
    u.idle = LsrShows(kLsrThrEmpty);
    pc::EnableInterrupts();
  }

  bool OutputEmpty() override {
    if (!u.buffering) return true;
    pc::DisableInterrupts();
    if (!u.idle && LsrShows(kLsrThrEmpty)) u.idle = true;
    bool start = u.idle && u.outIn != u.outOut;
    pc::EnableInterrupts();
    // Without CTS nothing is sent now; ComDrainOutput's time limit must
    // still hold, so this never waits for it.
    if (start && (!u.flow || CtsUp())) SendFromMainLine();
    return u.outIn == u.outOut;
  }
};

UartPort g_uart;

}  // namespace

BackEnd& UartBackEnd() { return g_uart; }

void ResetUart() {
  // The interrupt handler only looks at the state while the hook is on.
  if (!g_irqHook.installed()) u = UartState{};
}

void FillUartStatus(ComStatus& s) {
  s.fifo = u.fifo;
  s.transmitterIdle = u.idle;
  s.rtsRaised = u.rtsRaised;
  s.irqWasEnabled = u.irqWasEnabled;
  s.vector = u.vector;
  s.inWaiting = size_t((u.inIn - u.inOut) & kInMask);
  s.outQueued = u.outMask ? size_t((u.outIn - u.outOut) & u.outMask) : 0;
}

}  // namespace door::com

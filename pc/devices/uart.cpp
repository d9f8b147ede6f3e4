#include "pc/devices/uart.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <utility>

namespace pc::devices {

using namespace uart;

namespace {

// The UART's clock on a PC serial card: 1.8432 MHz, 16 clocks per bit.
constexpr uint64_t kUartClock = 1843200;

// On the host's clock a paced wire is served in pieces: characters whose
// time has come go together, at most a piece after it (8 ms, or 16
// characters on slow lines), so a waiting program wakes at most 125 times a
// second while it sends rather than once a character (a few hundred
// microseconds at 38400 bps, below what a sleep can hit).
constexpr uint64_t kPieceUnits = kPitHz / 125;
constexpr uint64_t kPieceCharacters = 16;  // on slow lines

// Several UARTs may share one IRQ line (COM1 and COM3 on IRQ 4); the line is
// high while any of them drives it.
std::map<std::pair<Machine*, int>, int>& IrqDrivers() {
  static std::map<std::pair<Machine*, int>, int> drivers;
  return drivers;
}

}  // namespace

std::optional<UartChip> ParseUartChip(const std::string& text) {
  std::string t;
  for (char c : text) t.push_back(char(std::toupper(static_cast<unsigned char>(c))));
  if (t == "8250") return UartChip::k8250;
  if (t == "16450") return UartChip::k16450;
  if (t == "16550" || t == "16550A") return UartChip::k16550A;
  return std::nullopt;
}

const char* UartChipName(UartChip chip) {
  switch (chip) {
    case UartChip::k8250:
      return "8250";
    case UartChip::k16450:
      return "16450";
    case UartChip::k16550A:
      return "16550A";
  }
  return "?";
}

ComAddress StandardComAddress(int com) {
  switch (com) {
    case 1:
      return {0x3F8, 4};
    case 2:
      return {0x2F8, 3};
    case 3:
      return {0x3E8, 4};
    case 4:
      return {0x2E8, 3};
    default:
      return {};
  }
}

Uart::Uart(Machine& m, ComAddress addr, UartChip chip, Line* line) : m_(m), addr_(addr), chip_(chip), line_(line) {
  ports_ = m.ClaimPorts(addr.base, uint16_t(addr.base + 7), this);
  // Deltas count changes from power-up on, not the state found then.
  lastInputs_ = Inputs();
  work_ = m.AddSafePointWork([this] { Work(); });
}

Uart::~Uart() {
  work_.Reset();
  wake_.Reset();
  SetIrqOutput(false);
  // What the chip holds is on its way: the character on the wire and the
  // FIFO behind it still reach a line that is up.
  if (line_ && lastDtr_) {
    if (tsr_) line_->Transmit(*tsr_);
    for (uint8_t b : tx_) line_->Transmit(b);
  }
}

bool Uart::Paced() const { return (mcr_ & kMcrLoop) || !line_ || line_->Paced(); }

uint64_t Uart::CharTime() const {
  uint64_t bits = 1 + 5 + (lcr_ & 3) + ((lcr_ & 0x08) ? 1 : 0) + ((lcr_ & 0x04) ? 2 : 1);
  uint64_t div = divisor_ ? divisor_ : 0x10000;
  return std::max<uint64_t>(1, bits * div * 16 * kPitHz / kUartClock);
}

ModemInputs Uart::Inputs() {
  if (mcr_ & kMcrLoop)
    return ModemInputs{bool(mcr_ & kMcrRts), bool(mcr_ & kMcrDtr), bool(mcr_ & kMcrOut2), bool(mcr_ & kMcrOut1)};
  if (!line_) return ModemInputs{false, false, false, false};
  return line_->Modem();
}

uint8_t Uart::Identify() const {
  if ((ier_ & kIerLsr) && lsrErrors_) return kIirLsr;
  if (ier_ & kIerRx) {
    if (fifoOn_ ? rx_.size() >= trigger_ : !rx_.empty()) return kIirRx;
    if (fifoOn_ && timeout_ && !rx_.empty()) return kIirTimeout;
  }
  if ((ier_ & kIerThre) && threLatch_ && tx_.empty()) return kIirThre;
  if ((ier_ & kIerMsr) && msrDeltas_) return kIirMsr;
  return kIirNone;
}

uint8_t Uart::ReadLsr() {
  uint8_t v = lsrErrors_;
  if (!rx_.empty()) v |= kLsrDr;
  if (tx_.empty()) v |= kLsrThre;
  if (tx_.empty() && !tsr_) v |= kLsrTemt;
  lsrErrors_ = 0;
  return v;
}

// The MSR value; records input changes as deltas (reading the register
// clears them afterwards).
uint8_t Uart::ReadMsr() {
  ModemInputs in = Inputs();
  if (in.cts != lastInputs_.cts) msrDeltas_ |= kMsrDcts;
  if (in.dsr != lastInputs_.dsr) msrDeltas_ |= kMsrDdsr;
  if (!in.ri && lastInputs_.ri) msrDeltas_ |= kMsrTeri;
  if (in.dcd != lastInputs_.dcd) msrDeltas_ |= kMsrDdcd;
  lastInputs_ = in;
  uint8_t v = uint8_t(msrDeltas_ | (in.cts ? kMsrCts : 0) | (in.dsr ? kMsrDsr : 0) | (in.ri ? kMsrRi : 0) |
                      (in.dcd ? kMsrDcd : 0));
  return v;
}

uint8_t Uart::In(uint16_t port) {
  uint8_t v = 0xFF;
  switch (uint16_t(port - addr_.base)) {
    case kRbr:
      if (lcr_ & kLcrDlab) {
        v = uint8_t(divisor_);
      } else {
        if (!rx_.empty()) {
          rbr_ = rx_.front();
          rx_.pop_front();
        }
        v = rbr_;
        rxActivity_ = m_.clock().Now();
        timeout_ = false;
      }
      break;
    case kIer:
      v = (lcr_ & kLcrDlab) ? uint8_t(divisor_ >> 8) : ier_;
      break;
    case kIir: {
      uint8_t id = Identify();
      if (id == kIirThre) threLatch_ = false;  // reading the cause clears it
      v = uint8_t(id | (fifoOn_ ? kIirFifo : 0));
      break;
    }
    case kLcr:
      v = lcr_;
      break;
    case kMcr:
      v = mcr_;
      break;
    case kLsr:
      v = ReadLsr();
      break;
    case kMsr:
      v = ReadMsr();
      msrDeltas_ = 0;
      break;
    case kScr:
      v = chip_ == UartChip::k8250 ? 0xFF : scr_;
      break;
  }
  UpdateIrq();
  return v;
}

void Uart::Out(uint16_t port, uint8_t value) {
  switch (uint16_t(port - addr_.base)) {
    case kThr:
      if (lcr_ & kLcrDlab) {
        divisor_ = uint16_t((divisor_ & 0xFF00) | value);
      } else {
        if (tx_.size() < TxCapacity())
          tx_.push_back(value);
        else if (!fifoOn_)
          tx_.back() = value;  // a full THR is overwritten
        threLatch_ = false;
      }
      break;
    case kIer:
      if (lcr_ & kLcrDlab) {
        divisor_ = uint16_t((divisor_ & 0x00FF) | (value << 8));
      } else {
        ier_ = value & 0x0F;
        // Enabling the THR empty interrupt while the THR is empty raises it
        // again (drivers rely on this to restart transmission).
        if ((ier_ & kIerThre) && tx_.empty()) threLatch_ = true;
      }
      break;
    case kFcr:
      if (HasFifo()) WriteFcr(value);
      break;
    case kLcr:
      lcr_ = value;
      if (!(lcr_ & kLcrDlab)) FormatChanged();
      break;
    case kMcr:
      SetMcr(value);
      break;
    case kLsr:
    case kMsr:
      break;  // factory test registers
    case kScr:
      scr_ = value;
      break;
  }
  // INTR follows the write itself first: writing the THR clears a pending
  // THR empty cause, so the line falls even when the byte moves on to an
  // idle shift register at once and the cause returns, and the controller
  // sees a new edge.
  UpdateIrq();
  // A write takes effect at once: the THR moves on to an idle shift
  // register, loopback changes the inputs.
  Work();
}

void Uart::WriteFcr(uint8_t v) {
  bool enable = v & 0x01;
  if (enable != fifoOn_) {
    // Changing the FIFO mode empties both FIFOs.
    rx_.clear();
    if (!tx_.empty()) threLatch_ = true;
    tx_.clear();
    timeout_ = false;
    fifoOn_ = enable;
  }
  if (!enable) return;
  if (v & 0x02) {
    rx_.clear();
    timeout_ = false;
  }
  if (v & 0x04) {
    if (!tx_.empty()) threLatch_ = true;
    tx_.clear();
  }
  static constexpr uint8_t kTrigger[4] = {1, 4, 8, 14};
  trigger_ = kTrigger[v >> 6];
}

void Uart::SetMcr(uint8_t v) {
  mcr_ = v & 0x1F;
  bool loop = mcr_ & kMcrLoop;
  // In loopback the outputs to the line are held inactive.
  bool dtr = !loop && (mcr_ & kMcrDtr);
  bool rts = !loop && (mcr_ & kMcrRts);
  if (line_ && rts != lastRts_) line_->SetRts(rts);
  lastRts_ = rts;
  if (line_ && dtr != lastDtr_) line_->SetDtr(dtr);
  lastDtr_ = dtr;
}

void Uart::AttachLine(Line* line) {
  line_ = line;
  if (!line_) return;
  line_->SetFormat(format_);
  if (lastRts_) line_->SetRts(true);
  if (lastDtr_) line_->SetDtr(true);
}

void Uart::FormatChanged() {
  LineFormat f;
  uint32_t div = divisor_ ? divisor_ : 0x10000;
  f.bps = uint32_t(kUartClock / 16 / div);
  f.dataBits = uint8_t(5 + (lcr_ & 3));
  f.stopBits = (lcr_ & 0x04) ? 2 : 1;
  if (!(lcr_ & 0x08))
    f.parity = 'N';
  else
    f.parity = "OEMS"[(lcr_ >> 4) & 3];
  if (f == format_) return;
  format_ = f;
  if (line_) line_->SetFormat(f);
}

void Uart::Deliver(uint8_t byte, uint64_t now) {
  byte = uint8_t(byte & ((1u << (5 + (lcr_ & 3))) - 1));
  if (rx_.size() < RxCapacity()) {
    rx_.push_back(byte);
    rxActivity_ = now;
    return;
  }
  lsrErrors_ |= kLsrOe;
  // Without FIFO the new character replaces the unread one; with it, the
  // character in the shift register is lost.
  if (!fifoOn_) rx_.back() = byte;
}

uint64_t Uart::Piece() const {
  return m_.clock().IsVirtual() ? 0 : std::max(kPieceCharacters * CharTime(), kPieceUnits);
}

// When the next character on a paced wire starts: as soon as it is there,
// and back to back with the one before when it was there in time. Served
// in pieces, the wire counts from where the last character ended, up to a
// piece back, so its speed holds however late the piece is served.
uint64_t Uart::WireStart(uint64_t lastDone, uint64_t now) const {
  const uint64_t piece = Piece();
  return std::max(lastDone, now > piece ? now - piece : 0);
}

void Uart::StepTransmit(uint64_t now) {
  bool loop = mcr_ & kMcrLoop;
  bool paced = Paced();
  for (;;) {
    if (tsr_ && (!paced || now >= tsrDoneAt_)) {
      if (loop)
        Deliver(*tsr_, now);
      else if (line_ && !line_->Transmit(*tsr_))
        return;  // the line is full; offered again later
      tsr_.reset();
      txDone_ = tsrDoneAt_;
    }
    if (tsr_ || tx_.empty()) return;
    tsr_ = tx_.front();
    tx_.pop_front();
    tsrDoneAt_ = (paced ? WireStart(txDone_, now) : now) + CharTime();
    if (tx_.empty()) threLatch_ = true;
    if (paced && tsrDoneAt_ > now) return;
  }
}

void Uart::StepReceive(uint64_t now) {
  if (mcr_ & kMcrLoop) return;
  if (!line_) return;
  if (Paced()) {
    // Served in pieces, characters wait in the shift register while the
    // FIFO is full rather than overrun it: the program would have read it
    // in time.
    const bool pieces = Piece() > 0;
    for (;;) {
      if (rsr_ && now >= rsrDoneAt_) {
        if (pieces && rx_.size() >= RxCapacity()) return;
        Deliver(*rsr_, now);
        rsr_.reset();
        rxDone_ = rsrDoneAt_;
      }
      if (rsr_) return;
      auto b = line_->Receive();
      if (!b) return;
      rsr_ = *b;
      rsrDoneAt_ = WireStart(rxDone_, now) + CharTime();
      if (rsrDoneAt_ > now) return;
    }
  }
  // The line sets the pace: take what fits, never overrun.
  while (rx_.size() < RxCapacity()) {
    auto b = line_->Receive();
    if (!b) break;
    Deliver(*b, now);
  }
}

// Runs at every safe point: the idle case (nothing to send, nothing
// waiting) stays short.
void Uart::Work() {
  uint64_t now = m_.clock().Now();
  ReadMsr();
  if (tsr_ || !tx_.empty()) StepTransmit(now);
  StepReceive(now);

  // The next moment something happens on its own.
  uint64_t next = 0;
  auto consider = [&](uint64_t at) {
    if (at > now && (next == 0 || at < next)) next = at;
  };
  // Served in pieces: woken once the piece is due, not at every character.
  const uint64_t piece = Piece() > CharTime() ? Piece() - CharTime() : 0;
  if (tsr_ && Paced()) consider(tsrDoneAt_ + piece);
  if (rsr_) consider(rsrDoneAt_ + piece);
  if (fifoOn_ && !rx_.empty() && !timeout_) {
    uint64_t timeoutAt = rxActivity_ + 4 * CharTime();
    if (now >= timeoutAt)
      timeout_ = true;
    else
      consider(timeoutAt);
  }
  ScheduleAt(next);
  UpdateIrq();
}

void Uart::ScheduleAt(uint64_t at) {
  if (at == wakeAt_) return;
  wakeAt_ = at;
  wake_.Reset();
  if (at)
    wake_ = m_.ScheduleAt(at, [this] {
      wakeAt_ = 0;
      Work();
    });
}

void Uart::UpdateIrq() { SetIrqOutput(Identify() != kIirNone && (mcr_ & kMcrOut2) && !(mcr_ & kMcrLoop)); }

void Uart::SetIrqOutput(bool high) {
  if (high == irqOut_ || addr_.irq < 0) return;
  irqOut_ = high;
  int& n = IrqDrivers()[{&m_, addr_.irq}];
  if (high) {
    if (n++ == 0) m_.RaiseIrq(addr_.irq);
  } else {
    if (--n == 0) m_.LowerIrq(addr_.irq);
    if (n <= 0) IrqDrivers().erase({&m_, addr_.irq});
  }
}

}  // namespace pc::devices

// An 8250 / 16450 / 16550A UART on the port bus: the eight registers at
// base..base+7, the divisor latch, the 16550A FIFOs, the interrupt
// identification in priority order, and an IRQ output gated by OUT2 as on a
// PC serial card. The line behind it is a devices::Line; wire timing (one
// character time per byte, from the divisor and the format) runs here, on
// the machine clock, when the line asks for it.
//
// Reference: National Semiconductor PC16550D datasheet (June 1995).
#pragma once
#include <cstdint>
#include <deque>
#include <optional>
#include <string>

#include "pc/devices/line.h"
#include "pc/machine/machine.h"

namespace pc::devices {

enum class UartChip { k8250, k16450, k16550A };

// "8250", "16450", "16550", "16550A" (any case); nullopt for anything else.
std::optional<UartChip> ParseUartChip(const std::string& text);
const char* UartChipName(UartChip chip);

// The standard PC ports: COM1-COM4 at 3F8h/4, 2F8h/3, 3E8h/4, 2E8h/3.
struct ComAddress {
  uint16_t base = 0;  // 0: no UART
  int irq = -1;
  explicit operator bool() const { return base != 0; }
};
ComAddress StandardComAddress(int com);

// Register offsets and bits, for drivers and tests.
namespace uart {
inline constexpr uint16_t kRbr = 0, kThr = 0, kDll = 0, kIer = 1, kDlm = 1, kIir = 2, kFcr = 2, kLcr = 3, kMcr = 4,
                          kLsr = 5, kMsr = 6, kScr = 7;
inline constexpr uint8_t kIerRx = 0x01, kIerThre = 0x02, kIerLsr = 0x04, kIerMsr = 0x08;
inline constexpr uint8_t kIirNone = 0x01, kIirMsr = 0x00, kIirThre = 0x02, kIirRx = 0x04, kIirLsr = 0x06,
                         kIirTimeout = 0x0C, kIirFifo = 0xC0;
inline constexpr uint8_t kLcrDlab = 0x80, kLcrBreak = 0x40;
inline constexpr uint8_t kMcrDtr = 0x01, kMcrRts = 0x02, kMcrOut1 = 0x04, kMcrOut2 = 0x08, kMcrLoop = 0x10;
inline constexpr uint8_t kLsrDr = 0x01, kLsrOe = 0x02, kLsrPe = 0x04, kLsrFe = 0x08, kLsrBi = 0x10, kLsrThre = 0x20,
                         kLsrTemt = 0x40, kLsrFifoErr = 0x80;
inline constexpr uint8_t kMsrDcts = 0x01, kMsrDdsr = 0x02, kMsrTeri = 0x04, kMsrDdcd = 0x08, kMsrCts = 0x10,
                         kMsrDsr = 0x20, kMsrRi = 0x40, kMsrDcd = 0x80;
}  // namespace uart

class Uart : public PortDevice {
 public:
  // Claims base..base+7. `line` may be null (nothing attached: the modem
  // inputs read inactive) and must outlive the UART.
  Uart(Machine& m, ComAddress addr, UartChip chip, Line* line);
  ~Uart() override;
  Uart(const Uart&) = delete;
  Uart& operator=(const Uart&) = delete;

  uint8_t In(uint16_t port) override;
  void Out(uint16_t port, uint8_t value) override;

  // Puts another line behind the port (the old one stays with its owner);
  // the new line gets the port's format and modem outputs.
  void AttachLine(Line* line);

  ComAddress address() const { return addr_; }
  UartChip chip() const { return chip_; }
  // PIT units one character takes on the wire at the current settings.
  uint64_t CharTime() const;

 private:
  bool HasFifo() const { return chip_ == UartChip::k16550A; }
  size_t RxCapacity() const { return fifoOn_ ? 16 : 1; }
  size_t TxCapacity() const { return fifoOn_ ? 16 : 1; }
  uint8_t Identify() const;  // IIR bits 0-3
  uint8_t ReadLsr();
  uint8_t ReadMsr();
  ModemInputs Inputs();
  void SetMcr(uint8_t v);
  void WriteFcr(uint8_t v);
  void FormatChanged();
  void Work();
  void StepTransmit(uint64_t now);
  void StepReceive(uint64_t now);
  void Deliver(uint8_t byte, uint64_t now);  // a character completed in the receiver
  void ScheduleAt(uint64_t at);
  void UpdateIrq();
  void SetIrqOutput(bool high);
  bool Paced() const;
  uint64_t Piece() const;
  uint64_t WireStart(uint64_t lastDone, uint64_t now) const;

  Machine& m_;
  ComAddress addr_;
  UartChip chip_;
  Line* line_;

  uint8_t ier_ = 0, lcr_ = 0x03, mcr_ = 0, scr_ = 0, rbr_ = 0;
  uint16_t divisor_ = 12;
  uint8_t lsrErrors_ = 0;  // OE, PE, FE, BI until LSR is read
  uint8_t msrDeltas_ = 0;
  ModemInputs lastInputs_{false, false, false, false};
  bool fifoOn_ = false;
  uint8_t trigger_ = 1;
  std::deque<uint8_t> rx_, tx_;
  std::optional<uint8_t> tsr_, rsr_;
  uint64_t tsrDoneAt_ = 0, rsrDoneAt_ = 0;
  uint64_t txDone_ = 0, rxDone_ = 0;  // when the wire's last character ended
  bool threLatch_ = true;             // THR empty interrupt armed
  bool timeout_ = false;              // character time-out indication (FIFO mode)
  uint64_t rxActivity_ = 0;           // last character into the FIFO or read from it
  bool irqOut_ = false;
  bool lastDtr_ = false, lastRts_ = false;
  LineFormat format_{};

  PortClaim ports_;
  Registration work_;
  Registration wake_;
  uint64_t wakeAt_ = 0;
};

}  // namespace pc::devices

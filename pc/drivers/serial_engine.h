// One serial port as a resident int 14h driver runs it: the UART programmed
// through its registers, its IRQ taken over, and interrupt-driven input and
// output buffers with optional RTS/CTS flow control. FOSSIL and Digiboard
// are two function sets over this same engine.
#pragma once
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>

#include "pc/devices/uart.h"
#include "pc/machine/machine.h"

namespace pc::drivers {

class SerialEngine {
 public:
  static constexpr size_t kInSize = 8192;
  static constexpr size_t kOutSize = 4096;

  SerialEngine(Machine& m, devices::ComAddress addr);
  ~SerialEngine();
  SerialEngine(const SerialEngine&) = delete;
  SerialEngine& operator=(const SerialEngine&) = delete;

  bool present() const { return bool(addr_); }
  bool isOpen() const { return open_; }
  // Takes the IRQ, enables the FIFO when there is one, raises DTR and RTS.
  void Open();
  // Gives the IRQ back; DTR stays as it is.
  void Close();

  // Speed and LCR format bits (word length, stop bits, parity).
  void SetFormat(uint32_t bps, uint8_t lcrBits);
  void SetBreak(bool on);

  // Output.
  bool Put(uint8_t byte);  // false when the buffer is full
  size_t Write(const uint8_t* p, size_t n);
  size_t outCount() const { return out_.size(); }
  size_t outFree() const { return kOutSize - out_.size(); }
  // Nothing buffered and the UART's transmitter empty.
  bool OutputEmpty();
  void PurgeOutput();
  void HoldOutput(bool hold);

  // Input.
  int Get();  // -1 when empty
  int Peek(size_t ahead = 0) const;
  size_t Read(uint8_t* p, size_t n);
  size_t inCount() const { return in_.size(); }
  void PurgeInput();
  // An input byte was lost since the last call.
  bool TakeOverrun();
  // Notes ^C / ^K arriving (FOSSIL function 10h); returns and clears.
  void SetBreakCheck(bool on) { breakCheck_ = on; }
  bool TakeBreakSeen();

  // Modem lines.
  void SetDtr(bool on);
  void SetRts(bool on);
  uint8_t Msr();
  bool Carrier() { return Msr() & devices::uart::kMsrDcd; }

  // Flow control: CTS gates output; RTS drops when the input buffer holds
  // `high` bytes and comes back at `low`.
  void SetCtsFlow(bool on);
  void SetRtsFlow(bool on);
  void SetWaterMarks(size_t low, size_t high);
  size_t lowWater() const { return low_; }
  size_t highWater() const { return high_; }

  // Runs the machine with interrupts enabled until `done` holds; gives up
  // (false) when the carrier is lost.
  bool WaitFor(const std::function<bool()>& done);

 private:
  uint16_t Reg(uint16_t off) const { return uint16_t(addr_.base + off); }
  void Isr();
  void Fill();  // THR from the output buffer while allowed
  void Kick();  // Fill from the main line
  void Store(uint8_t b);
  void RtsAfterRead();
  void WriteMcr();

  Machine& m_;
  devices::ComAddress addr_;
  bool open_ = false;
  bool fifo_ = false;
  std::deque<uint8_t> in_, out_;
  bool overrun_ = false;
  bool breakCheck_ = false, breakSeen_ = false;
  bool dtr_ = false, rts_ = true, rtsHeld_ = false;
  bool ctsFlow_ = false, rtsFlow_ = false, hold_ = false;
  size_t low_ = 1024, high_ = kInSize - 1024;
  bool maskWasSet_ = false;
  VectorHook hook_;
};

}  // namespace pc::drivers

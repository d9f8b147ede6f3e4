// Inside the serial driver: the three port back ends behind the Com*
// operations, and the state of the open port they share.
#pragma once
#include <cstdint>

#include "doorkit/comm/comport.h"
#include "pc/machine/machine.h"

namespace door::com {

// What ComOpen remembers for every kind.
struct OpenPort {
  uint16_t entry = 0;
  uint8_t speedCode = 0;
  uint16_t outputBuffering = 0;
  bool hardwareFlow = false;
  uint16_t int14Port = 0;
  bool open = false;
  ComPortEntry regs{};  // the entry's register addresses and IRQ
};
OpenPort& Port();

class BackEnd {
 public:
  virtual ~BackEnd() = default;
  // Opens the port Port() describes.
  virtual void Open() = 0;
  // Closes it; the caller then resets the shared state.
  virtual void Close() = 0;
  virtual bool Carrier() = 0;
  virtual void DropDtr() = 0;
  virtual bool CharReady() = 0;
  virtual uint8_t ReadChar() = 0;
  virtual uint8_t PeekChar(uint16_t n) = 0;
  virtual void WriteChar(uint8_t ch) = 0;
  // Default: WriteChar for each byte in order.
  virtual void WriteBlock(uint16_t count, const uint8_t* buffer);
  virtual void HoldOutput() = 0;
  virtual void ResumeOutput() = 0;
  virtual void LowerRts() = 0;
  virtual void RaiseRts() = 0;
  virtual void PurgeInput() = 0;
  virtual void PurgeOutput() = 0;
  virtual bool OutputEmpty() = 0;
  // Default: OutputEmpty, giving up a time slice between calls, until it
  // holds or 5 seconds have passed.
  virtual void DrainOutput();
};

BackEnd& UartBackEnd();
BackEnd& FossilBackEnd();
BackEnd& DigiboardBackEnd();

// Resets the UART back end's state (unit start).
void ResetUart();
// The UART back end's view for ComGetStatus.
void FillUartStatus(ComStatus& s);

// Waits n BIOS ticks, giving time away.
void WaitTicks(int n);

// A handler on an interrupt vector, kept by the machine it was installed on:
// Remove puts the old vector back; if that machine goes away first, the
// hook goes with it and this reads as not installed.
class OwnedHook {
 public:
  OwnedHook() = default;
  OwnedHook(const OwnedHook&) = delete;
  OwnedHook& operator=(const OwnedHook&) = delete;
  ~OwnedHook();
  void Install(uint8_t vector, pc::Handler h);
  void Remove();
  bool installed() const { return holder_ != nullptr; }

 private:
  struct Holder;
  Holder* holder_ = nullptr;
};

}  // namespace door::com

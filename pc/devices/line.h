// The narrow handle through which a serial device sees its line: bytes each
// way, the modem control lines out, the modem status lines in, and the line's
// speed and format. Endpoints (sockets, terminals, serial devices, the tests'
// scripted callers) implement it; none of them knows UART registers.
#pragma once
#include <cstdint>
#include <optional>

namespace pc::devices {

// Modem status lines as the DTE receives them.
struct ModemInputs {
  bool cts = true;
  bool dsr = true;
  bool dcd = true;
  bool ri = false;
  friend bool operator==(const ModemInputs&, const ModemInputs&) = default;
};

// Speed and character format of the line.
struct LineFormat {
  uint32_t bps = 9600;
  uint8_t dataBits = 8;
  char parity = 'N';  // N, O, E, M (mark), S (space)
  uint8_t stopBits = 1;
  friend bool operator==(const LineFormat&, const LineFormat&) = default;
};

class Line {
 public:
  virtual ~Line() = default;

  // Hands one byte to the line. False when the line cannot take it now (the
  // device keeps it and offers it again later).
  virtual bool Transmit(uint8_t byte) = 0;
  // The next byte that arrived, if any. Never blocks.
  virtual std::optional<uint8_t> Receive() = 0;

  virtual void SetDtr(bool on) = 0;
  virtual void SetRts(bool on) = 0;
  virtual ModemInputs Modem() = 0;
  virtual void SetFormat(const LineFormat& format) { (void)format; }

  // True when the device must pace the wire itself (one character time per
  // byte, from its divisor); false when the line sets the pace (a byte goes
  // as soon as the line takes it).
  virtual bool Paced() const = 0;
};

}  // namespace pc::devices

// The platform's resident serial driver on interrupt 14h: FOSSIL (the
// default), Digiboard, or none. Both run the ports' UARTs through their
// registers and IRQs (serial_engine.h). Port numbers in DX count from 0:
// port 0 is COM1.
#pragma once
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "pc/devices/uart.h"
#include "pc/machine/machine.h"

namespace pc::drivers {

enum class Int14Kind { kNone, kFossil, kDigiboard };

// "fossil", "digiboard", "none" (any case).
std::optional<Int14Kind> ParseInt14Kind(const std::string& text);

// A driver resident on 14h; the vector comes back when it goes away.
class Int14Driver {
 public:
  virtual ~Int14Driver() = default;
};

// `ports[i]` is the UART of port i (a zero base: no such port). kNone
// returns null and leaves 14h alone.
std::unique_ptr<Int14Driver> MakeInt14Driver(Machine& m, Int14Kind kind, const std::vector<devices::ComAddress>& ports);

// Installs the driver that KRPC_INT14 names (FOSSIL when unset) for the
// machine's lifetime. False, with a one-line message on standard error, for
// a value it does not know (nothing is installed then).
bool InstallInt14FromSetting(Machine& m, const std::vector<devices::ComAddress>& ports);

}  // namespace pc::drivers

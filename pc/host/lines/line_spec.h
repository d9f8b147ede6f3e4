// The value of a KRPC_COMn setting: which endpoint carries the port's line,
// and its options.
//
//   telnet-listen:ADDR:PORT   tcp-listen:ADDR:PORT   telnet:HOST:PORT
//   tcp:HOST:PORT   connect:HOST:PORT   fd:N   stdio   pty   /dev/ttyS0
//
// followed by options separated by commas: telnet, utf8, timing=on|off,
// base=HEX, irq=N, uart=8250|16450|16550A.
#pragma once
#include <optional>
#include <string>

#include "pc/devices/uart.h"

namespace pc::host {

struct LineSpec {
  enum class Kind { kStdio, kFd, kListen, kConnect, kPty, kDevice };
  Kind kind = Kind::kStdio;
  std::string host;  // listen address or host to connect to
  std::string port;
  int fd = -1;
  std::string path;  // device
  bool telnet = false;
  // The other end's telnet is already set up (a BBS hands over its
  // caller's connection): no options are offered.
  bool telnetNegotiated = false;
  bool utf8 = false;
  std::optional<bool> timing;
  std::optional<uint16_t> base;
  std::optional<int> irq;
  std::optional<devices::UartChip> chip;
};

// nullopt with the reason in `error` for a value it cannot read.
std::optional<LineSpec> ParseLineSpec(const std::string& text, std::string* error);

}  // namespace pc::host

// A virtual PC with a text caller on COM1 and the remote console
// installed: what the caller received, byte for byte.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>

#include "doorkit/comm/comport.h"
#include "doorkit/comm/remotecon.h"
#include "doorkit/startup/callinfo.h"
#include "pc/machine/machine.h"
#include "pc/sim/virtual_machine.h"

namespace door::testing {

class ConsolePc {
 public:
  ConsolePc() : line(vm.AttachScriptedLine(1, pc::devices::UartChip::k16550A, /*paced=*/false)) {}

  // Runs `body` as a program with the port open at 57600 bps and the
  // console installed (unless `install` is false); its exit code.
  int Run(const std::function<void()>& body, bool install = true) {
    return vm.Run(pc::rt::ProgramInfo{"C:\\DOORS\\TEST.EXE", {}}, [&] {
      ResetCallInfo();  // a drop-file caller: the line is the port's
      ComStartUnit();
      ComOpen(1, 14, 32, false);
      RemoteConsoleStart();
      if (install) InstallRemoteConsole();
      body();
    });
  }

  // Everything sent to the caller since the last call.
  std::string Sent() {
    ComDrainOutput();
    pc::M().IdleUntil(pc::M().Now() + pc::sim::Millis(5));
    return line.TakeReceived();
  }

  uint64_t Now() { return vm.clock().Now(); }

  pc::sim::VirtualMachine vm;
  pc::sim::ScriptedLine& line;
};

// Control characters written out, so that a failing trace reads well.
inline std::string Visible(const std::string& s) {
  std::string out;
  for (unsigned char c : s) {
    if (c == 0x1B) {
      out += "\\e";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c < 0x20 || c >= 0x7F) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02X", c);
      out += buf;
    } else {
      out += char(c);
    }
  }
  return out;
}

}  // namespace door::testing

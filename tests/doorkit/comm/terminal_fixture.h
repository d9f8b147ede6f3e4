// A virtual PC for the terminal layer: a scripted caller on COM1, the local
// keyboard and mouse, a stand-in host service, and a program run that
// starts the units and sets up the call for one of the ways a door runs.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "doorkit/comm/comport.h"
#include "doorkit/comm/comservice.h"
#include "doorkit/comm/hostservice.h"
#include "doorkit/comm/mouse.h"
#include "doorkit/comm/multitasker.h"
#include "doorkit/comm/terminal.h"
#include "doorkit/rip/ripwriter.h"
#include "doorkit/startup/callinfo.h"
#include "doorkit/startup/profile.h"
#include "doorkit/startup/timers.h"
#include "pc/machine/machine.h"
#include "pc/sim/virtual_machine.h"

namespace door::testing {

enum class Mode {
  kLocal,     // no caller
  kText,      // a caller without RIP on the door's own port
  kRip,       // a RIP caller on the door's own port
  kHostText,  // a caller without RIP under the host BBS
  kHostRip,   // a RIP caller under the host BBS
};

inline bool UnderHost(Mode m) { return m == Mode::kHostText || m == Mode::kHostRip; }

// The host BBS's resident service on interrupt 7Eh, as far as the client
// uses it: carrier, a byte queue from the caller, and a record of calls.
class FakeHostService {
 public:
  explicit FakeHostService(pc::Machine& m) : hook_(m, kComServiceVector, [this](pc::Regs& r) { Handle(r); }) {
    m.SetVector(kComServiceMarkVector, kComServiceMark);
  }

  void Handle(pc::Regs& r) {
    calls.push_back(r.al());
    switch (r.al()) {
      case 0x02:
        r.bx = carrier ? 1 : 0;
        break;
      case 0x04:
        r.bx = input.empty() ? 0 : 1;
        break;
      case 0x05:
        r.bx = input.empty() ? 0 : input.front();
        if (!input.empty()) input.pop_front();
        break;
      case 0x06:
        output.push_back(char(r.bl()));
        break;
      case 0x09:
        input.clear();
        break;
      case 0x0F:
        output.append(static_cast<const char*>(r.buf), r.bx);
        break;
      default:
        break;
    }
  }

  bool carrier = true;
  std::deque<uint8_t> input;
  std::string output;
  std::vector<uint8_t> calls;

 private:
  pc::VectorHook hook_;
};

class TerminalPc {
 public:
  TerminalPc() : line(vm.AttachScriptedLine(1)) {}

  // Runs `body` as a program that started the units and set up the call
  // for `mode` (COM1 open at 19200 bps on the door's own port; host I/O
  // open under the host). `setup` may change the call record first.
  int Run(Mode mode, const std::function<void()>& body, const std::function<void(CallInfoRecord&)>& setup = {}) {
    if (UnderHost(mode) && !host) host = std::make_unique<FakeHostService>(vm.machine());
    int code = vm.Run(pc::rt::ProgramInfo{"C:\\DOORS\\TEST.EXE", {}}, [&] {
      DetectMultitasker();
      HostClientStart();
      ComStartUnit();
      RipWriterStart();
      MouseStart();
      TerminalStart();
      ResetCallInfo();
      CallInfoRecord& ci = CallInfo();
      ci.userName = "TEST CALLER";
      ci.unlimitedTime = true;
      ci.inactivityMinutes = 5;
      ci.remote = mode != Mode::kLocal;
      ci.ripActive = mode == Mode::kRip || mode == Mode::kHostRip;
      ci.underHost = UnderHost(mode);
      if (setup) setup(ci);
      if (ci.unlimitedTime) CallTimeLimit().Start(86400);
      if (ci.underHost) {
        ComUninstallService();  // the host's service answers 7Eh again
        SetHostIoOpen(true);
        RipSetOutput(HostWriteBlock);
      } else if (ci.remote) {
        ci.portSlot = 1;
        ComOpen(1, 8, 32, false);
        RipSetOutput(ComWriteBlock);
      }
      body();
    });
    // The UART's shift register still sends its last byte.
    vm.Advance(pc::sim::Millis(5));
    return code;
  }

  uint64_t Now() { return vm.clock().Now(); }

  pc::sim::VirtualMachine vm;
  pc::sim::ScriptedLine& line;
  std::unique_ptr<FakeHostService> host;
};

class ProfileScope {
 public:
  explicit ProfileScope(const DoorProfile& p) { SetProfile(p); }
  ~ProfileScope() { SetProfile(StandardDoorProfile()); }
};

}  // namespace door::testing

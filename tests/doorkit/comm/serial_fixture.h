// A virtual PC with a scripted caller on a UART, a record of the port
// writes the driver makes (UART and interrupt controllers), and a record of
// its int 14h calls.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "doorkit/comm/comport.h"
#include "doorkit/comm/comservice.h"
#include "doorkit/startup/profile.h"
#include "pc/machine/machine.h"
#include "pc/sim/virtual_machine.h"

namespace door::testing {

struct PortWrite {
  uint16_t port;
  uint8_t value;
  friend bool operator==(const PortWrite&, const PortWrite&) = default;
};

inline std::ostream& operator<<(std::ostream& os, const PortWrite& w) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%03Xh<-%02Xh", w.port, w.value);
  return os << buf;
}

// One port access (or, with port kMarker, a mark a test puts in the log).
struct PortOp {
  uint16_t port;
  uint8_t value;
  bool write;
};
inline constexpr uint16_t kMarker = 0xFFFF;

// Stands in front of a device on its ports and notes what goes through,
// in its own lists and in a log it may share with other spies.
class PortSpy : public pc::PortDevice {
 public:
  PortSpy(pc::Machine& m, uint16_t first, uint16_t last, pc::PortDevice& dev, std::vector<PortOp>* log)
      : dev_(dev), log_(log), claim_(m.ClaimPorts(first, last, this)) {}
  uint8_t In(uint16_t port) override {
    uint8_t v = dev_.In(port);
    reads.push_back(PortWrite{port, v});
    if (log_) log_->push_back(PortOp{port, v, false});
    return v;
  }
  void Out(uint16_t port, uint8_t value) override {
    writes.push_back(PortWrite{port, value});
    if (log_) log_->push_back(PortOp{port, value, true});
    dev_.Out(port, value);
  }
  std::vector<PortWrite> Writes(uint16_t port) const {
    std::vector<PortWrite> out;
    for (const auto& w : writes)
      if (w.port == port) out.push_back(w);
    return out;
  }
  std::vector<PortWrite> writes, reads;

 private:
  pc::PortDevice& dev_;
  std::vector<PortOp>* log_;
  pc::PortClaim claim_;
};

// One int 14h call as the driver made it.
struct Int14Call {
  uint8_t ah, al;
  uint16_t bx, cx, dx;
  friend bool operator==(const Int14Call&, const Int14Call&) = default;
};

inline std::ostream& operator<<(std::ostream& os, const Int14Call& c) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "{AH %02X AL %02X BX %04X CX %04X DX %04X}", c.ah, c.al, c.bx, c.cx, c.dx);
  return os << buf;
}

class ProfileGuard {
 public:
  explicit ProfileGuard(const DoorProfile& p) { SetProfile(p); }
  ~ProfileGuard() { SetProfile(StandardDoorProfile()); }
};

inline std::string Pattern(size_t n, uint32_t seed = 1) {
  std::string s(n, '\0');
  uint32_t x = seed;
  for (auto& c : s) {
    x = x * 1103515245u + 12345u;
    c = char(x >> 16);
  }
  return s;
}

class SerialPc {
 public:
  // A caller on COMn behind the given chip; `addr` moves the UART.
  explicit SerialPc(int com = 1, pc::devices::UartChip chip = pc::devices::UartChip::k16550A,
                    pc::devices::ComAddress addr = {}, bool paced = true)
      : line(vm.machine().Own(std::make_unique<pc::sim::ScriptedLine>(vm.machine(), paced))),
        uart(&vm.AttachLine(com, line, chip, addr)) {
    base = uart->address().base;
    uartSpy = std::make_unique<PortSpy>(vm.machine(), base, uint16_t(base + 7), *uart, &log);
    masterSpy = std::make_unique<PortSpy>(vm.machine(), 0x20, 0x21, vm.pic(), &log);
    slaveSpy = std::make_unique<PortSpy>(vm.machine(), 0xA0, 0xA1, vm.pic(), &log);
  }
  ~SerialPc() {
    irqTrace.Reset();
    slaveSpy.reset();
    masterSpy.reset();
    uartSpy.reset();
  }

  // Runs `body` as a program that started the serial unit; its exit code.
  int Run(const std::function<void()>& body) {
    return RunBare([&] {
      ComStartUnit();
      body();
    });
  }
  // The same without starting any unit.
  int RunBare(const std::function<void()>& body) {
    return vm.Run(pc::rt::ProgramInfo{"C:\\DOORS\\TEST.EXE", {}}, body);
  }

  // Records every int 14h call from now on (in front of the driver).
  void WatchInt14() {
    int14Hook = pc::VectorHook(vm.machine(), 0x14, [this](pc::Regs& r) {
      int14.push_back(Int14Call{r.ah(), r.al(), r.bx, r.cx, r.dx});
      int14Hook.Chain(r);
    });
  }

  // Marks the start and end of every interrupt on `vector` in the log (a
  // hook in front of the driver's handler; remove it before the driver
  // gives its vector back).
  void TraceIrq(uint8_t vector) {
    irqTrace = pc::VectorHook(vm.machine(), vector, [this](pc::Regs& r) {
      log.push_back(PortOp{kMarker, 1, false});
      irqTrace.Chain(r);
      log.push_back(PortOp{kMarker, 0, false});
    });
  }
  // Most bytes one interrupt moved through `port` (reads of the RBR or
  // writes to the THR), and how many interrupts moved any.
  std::pair<size_t, size_t> PerInterrupt(uint16_t port, bool write) const {
    size_t most = 0, count = 0, n = 0;
    bool inside = false;
    for (const PortOp& op : log) {
      if (op.port == kMarker) {
        if (!op.value && inside && n) {
          most = std::max(most, n);
          ++count;
        }
        inside = op.value;
        n = 0;
      } else if (inside && op.port == port && op.write == write) {
        ++n;
      }
    }
    return {most, count};
  }

  void Advance(uint64_t units) { vm.Advance(units); }
  uint64_t Now() { return vm.clock().Now(); }
  uint8_t In(uint16_t port) { return vm.machine().In(port); }

  pc::sim::VirtualMachine vm;
  pc::sim::ScriptedLine& line;
  pc::devices::Uart* uart;
  uint16_t base = 0;
  std::vector<PortOp> log;
  std::unique_ptr<PortSpy> uartSpy, masterSpy, slaveSpy;
  pc::VectorHook irqTrace;
  pc::VectorHook int14Hook;
  std::vector<Int14Call> int14;
};

}  // namespace door::testing

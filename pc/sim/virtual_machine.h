// Virtual machines for tests: a virtual clock, events at virtual times, the
// standard PC devices, and whole programs run in-process to their exit code
// with nothing sleeping.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "pc/bios/bios.h"
#include "pc/bios/scripted_keyboard.h"
#include "pc/devices/pic8259.h"
#include "pc/devices/uart.h"
#include "pc/drivers/int14.h"
#include "pc/machine/machine.h"
#include "pc/runtime/program.h"
#include "pc/sim/scripted_line.h"

namespace pc::sim {

struct SimConfig {
  DosDate date{2026, 12, 21, 1};
  DosTime time{12, 0, 0, 0};
  MachineInfo info{};
  // Settings as the real machine takes them from KRPC_... variables.
  std::map<std::string, std::string> settings;
};

// Seconds and ticks as PIT units, for scheduling.
constexpr uint64_t Ticks(uint64_t n) { return n * kUnitsPerTick; }
constexpr uint64_t Millis(uint64_t ms) { return ms * kPitHz / 1000; }
constexpr uint64_t Seconds(uint64_t s) { return s * kPitHz; }

class VirtualMachine {
 public:
  explicit VirtualMachine(SimConfig cfg = {});
  ~VirtualMachine();

  Machine& machine() { return *machine_; }
  VirtualClock& clock() { return *clock_; }
  devices::Pic8259Pair& pic() { return *pic_; }
  // The headless screen, the scripted local keyboard and the mouse.
  bios::Bios& bios() { return *bios_; }
  bios::Screen& screen() { return bios_->screen(); }
  bios::ScriptedKeyboard& keyboard() { return *keyboard_; }
  bios::MouseDriver& mouse() { return bios_->mouse(); }

  // A UART for COMn with `line` behind it: COM1-COM4 at their standard
  // address unless `addr` names one. The line must outlive this machine.
  devices::Uart& AttachLine(int com, devices::Line& line, devices::UartChip chip = devices::UartChip::k16550A,
                            devices::ComAddress addr = {});
  // A scripted caller on COMn, owned by the machine (`paced`: the UART paces
  // the wire at its divisor).
  ScriptedLine& AttachScriptedLine(int com, devices::UartChip chip = devices::UartChip::k16550A, bool paced = true,
                                   devices::ComAddress addr = {});
  // The resident int 14h driver over the COM ports attached so far.
  void InstallInt14(drivers::Int14Kind kind);

  // Runs `fn` when the virtual clock reaches `at` (PIT units since start).
  void At(uint64_t at, std::function<void()> fn);
  // Moves the clock forward, running events and safe-point work on the way.
  void Advance(uint64_t units);

  // Runs a whole program on this machine and returns its exit code.
  int Run(const rt::ProgramInfo& info, const std::function<void()>& body);

 private:
  VirtualClock* clock_;
  std::unique_ptr<Machine> machine_;
  std::unique_ptr<MachineScope> scope_;
  devices::Pic8259Pair* pic_;
  bios::Bios* bios_;
  bios::ScriptedKeyboard* keyboard_;
  std::vector<Registration> events_;
  std::vector<devices::ComAddress> comPorts_;  // index 0 = COM1
};

}  // namespace pc::sim

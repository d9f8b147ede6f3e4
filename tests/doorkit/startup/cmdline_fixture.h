// A door program run on a virtual machine, with the lines it writes on the
// local console collected.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "doorkit/startup/callinfo.h"
#include "doorkit/startup/profile.h"
#include "pc/runtime/console.h"
#include "pc/sim/virtual_machine.h"

namespace door::testing {

class DoorRun {
 public:
  explicit DoorRun(const DoorProfile& profile = StandardDoorProfile(), pc::sim::SimConfig cfg = {})
      : vm_(std::move(cfg)) {
    pc::rt::SetConsoleLineSink(vm_.machine(), [this](std::string_view line) { lines_.emplace_back(line); });
    SetProfile(profile);
    ResetCallInfo();
  }
  ~DoorRun() { SetProfile(StandardDoorProfile()); }

  // Runs `body` as the program with these arguments; returns the exit code.
  int Run(const std::vector<std::string>& args, const std::function<void()>& body) {
    return vm_.Run(pc::rt::ProgramInfo{"C:\\DOORS\\DOOR.EXE", args}, body);
  }

  pc::sim::VirtualMachine& vm() { return vm_; }
  // The lines written on the local console, without their line ends.
  const std::vector<std::string>& ConsoleLines() const { return lines_; }

 private:
  pc::sim::VirtualMachine vm_;
  std::vector<std::string> lines_;
};

}  // namespace door::testing

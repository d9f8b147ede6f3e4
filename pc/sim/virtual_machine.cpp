#include "pc/sim/virtual_machine.h"

namespace pc::sim {

VirtualMachine::VirtualMachine(SimConfig cfg) {
  auto clock = std::make_unique<VirtualClock>(cfg.date, cfg.time);
  clock_ = clock.get();
  machine_ = std::make_unique<Machine>(std::move(clock), cfg.info);
  for (auto& [k, v] : cfg.settings) machine_->SetSetting(k, v);
  scope_ = std::make_unique<MachineScope>(*machine_);
  // The standard PC, as on the real machine.
  pic_ = &machine_->Own(std::make_unique<devices::Pic8259Pair>(*machine_));
}

VirtualMachine::~VirtualMachine() {
  events_.clear();
  scope_.reset();
  machine_.reset();
}

void VirtualMachine::At(uint64_t at, std::function<void()> fn) {
  events_.push_back(machine_->ScheduleAt(at, std::move(fn)));
}

void VirtualMachine::Advance(uint64_t units) { machine_->IdleUntil(clock_->Now() + units); }

int VirtualMachine::Run(const rt::ProgramInfo& info, const std::function<void()>& body) {
  MachineScope scope(*machine_);
  return rt::RunProgram(info, body);
}

}  // namespace pc::sim

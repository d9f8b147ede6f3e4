#include "pc/sim/virtual_machine.h"

#include "pc/dos/service.h"

namespace pc::sim {

VirtualMachine::VirtualMachine(SimConfig cfg) {
  auto clock = std::make_unique<VirtualClock>(cfg.date, cfg.time);
  clock_ = clock.get();
  machine_ = std::make_unique<Machine>(std::move(clock), cfg.info);
  for (auto& [k, v] : cfg.settings) machine_->SetSetting(k, v);
  scope_ = std::make_unique<MachineScope>(*machine_);
  // The standard PC, as on the real machine.
  pic_ = &machine_->Own(std::make_unique<devices::Pic8259Pair>(*machine_));
  // DOS on 21h, with an environment the test fills.
  dos::InstallDos(*machine_, dos::StartEnvironment::kEmpty);
  // BIOS video, keyboard, clock and mouse; a headless screen, a scripted
  // keyboard and a mouse that tests move (absent until a test says).
  bios_ = &bios::InstallBios(*machine_);
  keyboard_ = &machine_->Own(std::make_unique<bios::ScriptedKeyboard>(*machine_, bios_->keyboard()));
}

VirtualMachine::~VirtualMachine() {
  events_.clear();
  scope_.reset();
  machine_.reset();
}

devices::Uart& VirtualMachine::AttachLine(int com, devices::Line& line, devices::UartChip chip,
                                          devices::ComAddress addr) {
  if (!addr) addr = devices::StandardComAddress(com);
  if (com >= 1 && size_t(com) > comPorts_.size()) comPorts_.resize(size_t(com));
  if (com >= 1) comPorts_[size_t(com) - 1] = addr;
  return machine_->Own(std::make_unique<devices::Uart>(*machine_, addr, chip, &line));
}

ScriptedLine& VirtualMachine::AttachScriptedLine(int com, devices::UartChip chip, bool paced,
                                                 devices::ComAddress addr) {
  auto& line = machine_->Own(std::make_unique<ScriptedLine>(*machine_, paced));
  AttachLine(com, line, chip, addr);
  return line;
}

void VirtualMachine::InstallInt14(drivers::Int14Kind kind) {
  if (auto d = drivers::MakeInt14Driver(*machine_, kind, comPorts_)) machine_->Own(std::move(d));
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

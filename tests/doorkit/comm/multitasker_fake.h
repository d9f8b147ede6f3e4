// A virtual PC with stand-in multitaskers on their vectors (in front of the
// machine's DOS and BIOS), counting the calls the program makes.
#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <utility>

#include "pc/machine/machine.h"
#include "pc/sim/virtual_machine.h"

namespace door::testing {

// A machine starting at this date and time.
inline pc::sim::SimConfig At(pc::DosDate date, pc::DosTime time) {
  pc::sim::SimConfig cfg;
  cfg.date = date;
  cfg.time = time;
  return cfg;
}

class FakePc {
 public:
  // What the multitaskers (if any) answer.
  struct Answers {
    bool desqview = false;
    uint8_t win1600 = 0x00;                               // AL after int 2Fh AX = 1600h
    bool win4680 = false;                                 // int 2Fh AX = 4680h returns AX = 0
    bool releaseCall = false;                             // int 2Fh AX = 1680h returns AL = 0
    uint8_t dosMajor = 0;                                 // 0: the machine's DOS answers
    uint8_t doubleDos = 0;                                // AL after DOS function E4h
    std::optional<pc::DosTime> fixedTime = std::nullopt;  // DOS function 2Ch answers this
  };

  FakePc() : FakePc(pc::sim::SimConfig{}, Answers{}) {}
  FakePc(const pc::sim::SimConfig& cfg, const Answers& a)
      : vm_(cfg),
        answers_(a),
        dos_(vm_.machine(), 0x21, [this](pc::Regs& r) { Dos(r); }),
        mux_(vm_.machine(), 0x2F, [this](pc::Regs& r) { Mux(r); }),
        system_(vm_.machine(), 0x15, [this](pc::Regs& r) { Count(0x15, r.ax); }),
        idle_(vm_.machine(), 0x28, [this](pc::Regs&) { Count(0x28, 0); }),
        clock_(vm_.machine(), 0x1A, [this](pc::Regs& r) { BiosClock(r); }) {
    // Start on a tick boundary, so that delays measure in whole ticks.
    vm_.clock().Advance(vm_.clock().UnitsToNextTick() % pc::kUnitsPerTick);
  }

  pc::sim::VirtualMachine& vm() { return vm_; }
  Answers& answers() { return answers_; }
  // Calls of `vector` with that AX on entry (for DOS: AH, AL zero; 28h: 0).
  int Calls(uint8_t vector, uint16_t ax) const {
    auto it = calls_.find({vector, ax});
    return it == calls_.end() ? 0 : it->second;
  }
  int TotalCalls(uint8_t vector) const {
    int n = 0;
    for (auto& [key, count] : calls_) n += key.first == vector ? count : 0;
    return n;
  }
  // AL of the last DoubleDOS give-away call (EEh).
  uint8_t lastSlices() const { return lastSlices_; }
  void ResetCounts() { calls_.clear(); }
  uint64_t now() { return vm_.clock().Now(); }

 private:
  void Count(uint8_t vector, uint16_t ax) { ++calls_[{vector, ax}]; }

  // Multitasker answers on DOS's vector; the rest goes to the machine's DOS.
  void Dos(pc::Regs& r) {
    Count(0x21, uint16_t(r.ah() << 8));
    switch (r.ah()) {
      case 0x2B:
        if (answers_.desqview && r.cx == 0x4445 && r.dx == 0x5351) return r.set_al(0x00);
        break;
      case 0x2C:
        if (answers_.fixedTime) {
          r.cx = uint16_t((answers_.fixedTime->hour << 8) | answers_.fixedTime->minute);
          r.dx = uint16_t((answers_.fixedTime->second << 8) | answers_.fixedTime->hundredths);
          return;
        }
        break;
      case 0x30:
        if (answers_.dosMajor) return void(r.ax = answers_.dosMajor);
        break;
      case 0xE4:
        if (answers_.doubleDos) return r.set_al(answers_.doubleDos);
        break;
      case 0xEE:
        lastSlices_ = r.al();
        return;
      case 0xEA:
      case 0xEB:
        return;
    }
    dos_.Chain(r);
  }

  void Mux(pc::Regs& r) {
    Count(0x2F, r.ax);
    switch (r.ax) {
      case 0x1600:
        r.set_al(answers_.win1600);
        break;
      case 0x4680:
        if (answers_.win4680) r.ax = 0;
        break;
      case 0x1680:
        if (answers_.releaseCall) r.set_al(0);
        break;
      default:
        mux_.Chain(r);
    }
  }

  // Counts the BIOS clock reads; the machine's BIOS answers them.
  void BiosClock(pc::Regs& r) {
    Count(0x1A, uint16_t(r.ah() << 8));
    clock_.Chain(r);
  }

  pc::sim::VirtualMachine vm_;
  Answers answers_;
  std::map<std::pair<uint8_t, uint16_t>, int> calls_;
  uint8_t lastSlices_ = 0;
  pc::VectorHook dos_, mux_, system_, idle_, clock_;
};

}  // namespace door::testing

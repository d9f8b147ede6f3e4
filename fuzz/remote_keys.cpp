// Bytes from a caller without RIPscrip, read as keys through the remote
// console's keyboard hook: escape and 0-prefixed sequences, DEL pairs.
#include <cstdint>
#include <string>

#include "doorkit/comm/comport.h"
#include "doorkit/comm/remotecon.h"
#include "fuzz/sim_door.h"
#include "pc/bios/keyboard.h"
#include "pc/sim/scripted_line.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  pc::sim::VirtualMachine vm;
  pc::sim::ScriptedLine& line = vm.AttachScriptedLine(1, pc::devices::UartChip::k16550A, /*paced=*/false);
  door::SetProfile(door::StandardDoorProfile());
  door::ResetCallInfo();
  vm.Run(pc::rt::ProgramInfo{"C:\\DOORS\\TEST.EXE", {}}, [&] {
    door::ComStartUnit();
    door::ComOpen(1, 14, 32, false);
    door::RemoteConsoleStart();
    door::InstallRemoteConsole();
    // The first half at once, the rest two ticks later (inside and outside
    // the sequence windows).
    const size_t half = size / 2;
    const uint64_t t0 = pc::M().Now();
    line.SendAt(t0, std::string(reinterpret_cast<const char*>(data), half));
    line.SendAt(t0 + pc::sim::Ticks(2), std::string(reinterpret_cast<const char*>(data) + half, size - half));
    pc::M().IdleUntil(t0 + pc::sim::Ticks(3));
    // Every key comes out in at most one read per byte.
    for (size_t reads = 0; reads <= size && pc::bios::PeekKey(); ++reads) pc::bios::ReadKey();
    kr::fuzz::Require(!pc::bios::PeekKey(), "the caller's bytes are used up");
  });
  return 0;
}

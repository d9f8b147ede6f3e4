#include "install/archive.h"

#include <array>

#include "pc/dos/dos.h"
#include "pc/machine/machine.h"

namespace install {

namespace {

// Division by zero, Ctrl-Break, Ctrl-C and the critical-error handler: the
// vectors a program's run-time and its break handling take over.
constexpr std::array<uint8_t, 4> kSwapped = {0x00, 0x1B, 0x23, 0x24};
std::array<pc::FarPtr, kSwapped.size()> g_startVectors{};
bool g_noted = false;

void SwapVectors() {
  if (!g_noted) return;
  for (size_t i = 0; i < kSwapped.size(); ++i) {
    const pc::FarPtr now = pc::dos::GetVector(kSwapped[i]);
    pc::dos::SetVector(kSwapped[i], g_startVectors[i]);
    g_startVectors[i] = now;
  }
}

}  // namespace

void NoteStartVectors() {
  for (size_t i = 0; i < kSwapped.size(); ++i) g_startVectors[i] = pc::dos::GetVector(kSwapped[i]);
  g_noted = true;
}

uint16_t RunArchive(const std::string& program) {
  SwapVectors();
  uint16_t err = 0;
  {
    // The archive's screen output must not disturb ours: video BIOS calls
    // only re-enable interrupts and return.
    pc::VectorHook quietVideo(pc::M(), 0x10, [](pc::Regs&) { pc::EnableInterrupts(); });
    err = pc::dos::Exec(program, "");
  }
  SwapVectors();
  return err;
}

}  // namespace install

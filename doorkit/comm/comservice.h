// The game's own communications service on interrupt 7Eh, on top of the
// serial driver, with its installation mark on interrupt 79h. Other
// programs of the system find the same interface there as under the BBS.
#pragma once
#include <cstdint>

#include "pc/machine/regs.h"

namespace door {

// Interrupt 79h holds this while a service is installed; function C7h
// answers its offset in CX.
inline constexpr pc::FarPtr kComServiceMark{0x0000, 0x6B72};
inline constexpr uint8_t kComServiceVector = 0x7E;
inline constexpr uint8_t kComServiceMarkVector = 0x79;

// Saves 7Eh and 79h, points 7Eh at the service and sets the mark.
void ComInstallService();
// Closes the port and, when the service is installed, puts both vectors
// back.
void ComUninstallService();
bool ComServiceInstalled();

// The remote console's control block, answered by function C7h (0:0 until
// that console starts and after it goes).
void SetComServiceControlBlock(pc::FarPtr block);

// The service's function switch, as interrupt 7Eh reaches it: AL selects,
// byte results come back in BL with BH = 0.
void ComService(pc::Regs& r);

}  // namespace door

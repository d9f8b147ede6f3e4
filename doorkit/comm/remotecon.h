// The ANSI remote console: while installed it hooks the video BIOS (10h),
// the keyboard BIOS (16h) and DOS (21h), so that everything the program puts
// on the local screen reaches a text caller as ANSI sequences, and the
// caller's bytes (cursor and function keys decoded to PC scan codes by the
// door's one decoder of caller keys, callerkeys.h) come out of the keyboard
// service as if typed locally. DOS function C7h tells
// other programs where the console's control block lies.
//
// The previous services move to the spare interrupts 7Ah (video), 7Ch
// (keyboard) and 7Dh (DOS); the hooks reach them through those vectors.
// Every ANSI byte goes to the caller through ComWriteChar.
#pragma once
#include <cstddef>
#include <cstdint>

#include "pc/machine/regs.h"

namespace door {

inline constexpr uint8_t kVideoSpare = 0x7A;
inline constexpr uint8_t kKeyboardSpare = 0x7C;
inline constexpr uint8_t kDosSpare = 0x7D;

// DOS function answered by the console: AX:BX = control block, CX = 6B72h.
inline constexpr uint8_t kConsoleBlockQuery = 0xC7;
inline constexpr uint16_t kConsoleBlockMark = 0x6B72;

// The control block: "KRBBS" length-prefixed, then at 13h the saved-vector
// table of 128 far pointers (offset word, segment word), one per interrupt.
inline constexpr size_t kBlockVectorTable = 0x13;
inline constexpr size_t kBlockSize = kBlockVectorTable + 128 * 4;

// Unit start: state reset, the control block published (and handed to the
// game's own 7Eh service), the vector swap registered with the terminal
// layer. The exit procedure removes the console and withdraws the block.
void RemoteConsoleStart();

// Hooks 10h, 16h and 21h (a second call while installed does nothing).
void InstallRemoteConsole();
// Gives the three vectors and their spares back; also the exit procedure.
void RemoveRemoteConsole();
// Exchanges the live 10h, 16h and 21h vectors with their saved slots: the
// first call of a pair takes the console off, the second puts it back.
void SwapRemoteConsoleVectors();
bool RemoteConsoleInstalled();

// The control block's address (0:0 before the unit started) and a slot of
// its saved-vector table.
pc::FarPtr RemoteConsoleBlock();
pc::FarPtr RemoteConsoleSavedVector(uint8_t n);

// The three hooks as their vectors reach them.
void RemoteVideoHook(pc::Regs& r);
void RemoteKeyboardHook(pc::Regs& r);
void RemoteDosHook(pc::Regs& r);

}  // namespace door

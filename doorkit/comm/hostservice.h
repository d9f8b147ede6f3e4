// The client side of the host BBS's resident communications service on
// interrupt 7Eh: what a game uses instead of a port of its own when it runs
// under the Kestrune BBS (and what the installer asks about the host).
#pragma once
#include <cstdint>

#include "pc/machine/regs.h"

namespace door {

// Start-up of the client, before the game installs its own service: notes
// whether interrupt 79h holds the mark 0000:6B72h, the host's service left
// resident. At exit the client only marks itself closed.
void HostClientStart();
bool HostServicePresent();

// Set by start-up under the host when the caller is on line and the
// service is present.
bool HostIoOpen();
void SetHostIoOpen(bool open);

bool HostCarrier();    // true when host I/O is not open
bool HostCharReady();  // false when host I/O is not open
uint8_t HostReadChar();
void HostWriteChar(uint8_t ch);
void HostWriteBlock(uint16_t count, const uint8_t* buffer);
void HostPurgeInput();   // nothing when host I/O is not open
void HostDrainOutput();  // nothing when host I/O is not open
// Only when the service is present.
void HostSetPortEntry(uint16_t entry, uint16_t base, uint16_t irq, uint16_t kind, uint16_t int14Port);
// The address of the host's control block, or 0:0 (nil) when no service
// answers with CX = 6B72h and a non-zero address.
pc::FarPtr HostGetInfoBlock();

}  // namespace door

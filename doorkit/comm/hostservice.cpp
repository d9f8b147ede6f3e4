/*
 * Talks to the communications service behind interrupt 7Eh by loading registers and raising that
 * interrupt. HostClientStart runs first, since it decides g_present; SetHostIoOpen then switches
 * g_open. With g_open off, the status, purge and drain calls answer locally without raising the
 * interrupt, whereas reading and writing characters do not look at it.
 */
#include "doorkit/comm/hostservice.h"

#include "doorkit/comm/comservice.h"
#include "doorkit/comm/multitasker.h"
#include "pc/machine/machine.h"
#include "pc/runtime/program.h"

namespace door {

namespace {

bool g_present = false;
bool g_open = false;

// Every call goes through interrupt 7Eh: whoever holds it (the host's
// service, or the game's own while it is installed) answers.
pc::Regs Call(uint8_t function, uint16_t bx = 0) {
  pc::Regs r;
  r.ax = function;
  r.bx = bx;
  pc::Intr(kComServiceVector, r);
  return r;
}

}  // namespace

void HostClientStart() {
  g_open = false;
  DoubleDosUnitStart();
  // The mark is compared as a vector value and not called. It is read once here, so a later change
  // of the vector goes unnoticed.
  g_present = pc::M().GetVector(kComServiceMarkVector) == kComServiceMark;
  pc::rt::AddExitProc([] { g_open = false; });
}

bool HostServicePresent() { return g_present; }
bool HostIoOpen() { return g_open; }
void SetHostIoOpen(bool open) { g_open = open; }

bool HostCarrier() { return g_open ? Call(0x02).bl() != 0 : true; }

bool HostCharReady() { return g_open ? Call(0x04).bl() != 0 : false; }

uint8_t HostReadChar() { return Call(0x05).bl(); }

void HostWriteChar(uint8_t ch) { Call(0x06, ch); }

void HostWriteBlock(uint16_t count, const uint8_t* buffer) {
  pc::Regs r;
  r.ax = 0x0F;
  r.bx = count;
  r.buf = const_cast<uint8_t*>(buffer);  // CX:DX
  pc::Intr(kComServiceVector, r);
}

void HostPurgeInput() {
  if (g_open) Call(0x09);
}

void HostDrainOutput() {
  if (g_open) Call(0x0C);
}

void HostSetPortEntry(uint16_t entry, uint16_t base, uint16_t irq, uint16_t kind, uint16_t int14Port) {
  if (!g_present) return;
  pc::Regs r;
  r.ax = 0x0D;
  r.bx = entry;
  r.cx = base;
  r.dx = irq;
  r.si = kind;
  r.di = int14Port;
  pc::Intr(kComServiceVector, r);
}

pc::FarPtr HostGetInfoBlock() {
  pc::Regs r;
  r.ax = 0xC7;
  // CX is cleared so that the mark has to come from an answer: if nothing changes the registers,
  // CX stays 0 and the result is nil.
  r.cx = 0;
  pc::Intr(kComServiceVector, r);
  pc::FarPtr block{r.ax, r.bx};
  if (r.cx != kComServiceMark.off || block.IsNull()) return {};
  return block;
}

}  // namespace door

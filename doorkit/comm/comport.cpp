/*
 * Keeps a table of eight serial port entries and one open port, and hands serial operations to the
 * back end of that port's kind. ComStartUnit must run first, as it fills the table. ComOpen then
 * copies an entry into the shared g_port, lets the back end set itself up from it, and only
 * afterwards marks the port open. From then on the Com calls reach the back end through Open(),
 * which gives null while no port is open, so they do nothing or return a fixed answer.
 */
#include "doorkit/comm/comport.h"

#include <array>
#include <memory>

#include "doorkit/comm/combackend.h"
#include "doorkit/comm/comservice.h"
#include "doorkit/comm/multitasker.h"
#include "doorkit/startup/profile.h"
#include "pc/runtime/program.h"

namespace door {

namespace {

struct BuiltIn {
  uint16_t base;
  uint16_t irq;
};
constexpr BuiltIn kBuiltIn[kComEntries] = {
    {0x3F8, 4}, {0x2F8, 3}, {0x3E8, 4}, {0x2E8, 3}, {0x3E8, 4}, {0x2E8, 3}, {0x3E8, 4}, {0x2E8, 3},
};

// Index 0 is never a port.
std::array<ComPortEntry, kComEntries + 1> g_table;
int16_t g_kind = kComNone;
com::OpenPort g_port;
ComTextFile g_input, g_output;

// The registers sit at fixed offsets from the base: base 3F8h gives LCR 3FBh and MSR 3FEh. THR and
// DLL share the base address, and DLAB in the LCR selects between them.
ComPortEntry EntryFor(uint16_t base, uint16_t irq, uint16_t kind, uint16_t int14Port) {
  ComPortEntry e;
  e.kind = kind;
  e.int14Port = int14Port;
  e.irq = irq;
  e.thr = base;
  e.dll = base;
  e.ier = uint16_t(base + 1);
  e.iir = uint16_t(base + 2);
  e.lcr = uint16_t(base + 3);
  e.mcr = uint16_t(base + 4);
  e.lsr = uint16_t(base + 5);
  e.msr = uint16_t(base + 6);
  return e;
}

void ResetTable() {
  g_table = {};
  for (int i = 0; i < kComEntries; ++i)
    g_table[size_t(i + 1)] = EntryFor(kBuiltIn[i].base, kBuiltIn[i].irq, kComUart, uint16_t(i + 1));
}

// The open port's back end; null while none is open.
com::BackEnd* Open() {
  if (!g_port.open) return nullptr;
  switch (g_kind) {
    case kComUart:
      return &com::UartBackEnd();
    case kComFossil:
      return &com::FossilBackEnd();
    case kComDigiboard:
      return &com::DigiboardBackEnd();
    default:
      return nullptr;
  }
}

}  // namespace

namespace com {

OpenPort& Port() { return g_port; }

void BackEnd::WriteBlock(uint16_t count, const uint8_t* buffer) {
  if (!buffer) return;
  for (uint16_t i = 0; i < count; ++i) WriteChar(buffer[i]);
}

// Stops after five seconds even with bytes left, so a line held by flow control cannot hang the
// caller. The UART's OutputEmpty also restarts an idle transmitter, so this polling itself moves
// output along.
void BackEnd::DrainOutput() {
  int32_t start = TimeOfDaySeconds();
  while (!OutputEmpty() && SecondsSince(start) < 5) GiveUpTimeSlice();
}

void WaitTicks(int n) { DelayTicks(n); }

// The machine owns the Holder while the OwnedHook lives with its user, and either may go first.
// Each clears the other's pointer when it goes, so neither follows a dead one.
struct OwnedHook::Holder {
  OwnedHook* owner = nullptr;
  pc::VectorHook hook;
  ~Holder() {
    if (owner && owner->holder_ == this) owner->holder_ = nullptr;
  }
};

OwnedHook::~OwnedHook() {
  if (holder_) holder_->owner = nullptr;
}

void OwnedHook::Install(uint8_t vector, pc::Handler h) {
  Remove();
  pc::Machine& m = pc::M();
  Holder& holder = m.Own(std::make_unique<Holder>());
  holder.hook = pc::VectorHook(m, vector, std::move(h));
  holder.owner = this;
  holder_ = &holder;
}

void OwnedHook::Remove() {
  if (!holder_) return;
  holder_->hook.Reset();
  holder_->owner = nullptr;
  holder_ = nullptr;
}

}  // namespace com

// The divisor is 115200 over the rate: code 7 gives 12, which is 9600 bps, and code 14 gives 2,
// which is 57600.
uint16_t ComDivisor(uint8_t speedCode) {
  static constexpr uint16_t kDivisors[15] = {1047, 768, 384, 192, 96, 48, 24, 12, 6, 3, 3, 3, 3, 3, 2};
  return speedCode < 15 ? kDivisors[speedCode] : 3;
}

// The top three bits select the rate and the low five, 00011, mean 8 data bits, no parity and 1
// stop bit. Code 7 gives E3h, 9600 bps; codes without a case of their own get 23h, 38400 bps.
uint8_t FossilLineSetting(uint8_t speedCode) {
  switch (speedCode) {
    case 2:
      return 0x43;
    case 4:
      return 0x83;
    case 5:
      return 0xA3;
    case 6:
      return 0xC3;
    case 7:
      return 0xE3;
    case 8:
      return 0x03;
    case 9:
      return 0x23;
    default:
      return 0x23;
  }
}

uint8_t DigiboardRate(uint8_t speedCode) {
  switch (speedCode) {
    case 2:
    case 4:
    case 5:
    case 6:
    case 7:
    case 8:
    case 9:
      return speedCode;
    case 14:
      return 0x0A;
    default:
      return 9;
  }
}

void ComStartUnit() {
  g_kind = kComNone;
  g_port = com::OpenPort{};
  g_input = ComTextFile{};
  g_output = ComTextFile{};
  ResetTable();
  com::ResetUart();
  DoubleDosUnitStart();
  ComInstallService();
  pc::rt::AddExitProc([] { ComUninstallService(); });
}

ComPortEntry ComPortTableEntry(int entry) {
  if (entry < 1 || entry > kComEntries) return ComPortEntry{};
  return g_table[size_t(entry)];
}

void ComSetPortEntry(uint16_t entry, uint16_t base, uint16_t irq, uint16_t kind, uint16_t int14Port) {
  if (entry < 1 || entry > kComEntries) return;
  if (irq > 15 && Profile().comIrqClampTo4) irq = 4;
  // A port that is already open is not affected, because ComOpen works on a copy of the entry. The
  // kind is not checked until ComOpen.
  g_table[entry] = EntryFor(base, irq, kind, int14Port);
}

void ComOpen(uint16_t entry, uint8_t speedCode, uint16_t outputBuffering, bool hardwareFlow) {
  // One port at a time: a second open first gives the first one back, so
  // its vector and mask bit are not lost.
  if (g_port.open) ComClose();
  g_port = com::OpenPort{};
  g_port.speedCode = speedCode;
  g_port.outputBuffering = outputBuffering;
  g_port.hardwareFlow = hardwareFlow;
  if (entry < 1 || entry > kComEntries) return;
  // The back end's Open reads its settings through Port(), so g_port must be filled in before the
  // switch.
  g_port.entry = entry;
  g_port.regs = g_table[entry];
  g_port.int14Port = g_port.regs.int14Port;
  switch (g_port.regs.kind) {
    case kComUart:
      com::UartBackEnd().Open();
      break;
    case kComFossil:
      com::FossilBackEnd().Open();
      break;
    case kComDigiboard:
      com::DigiboardBackEnd().Open();
      break;
    default:
      g_port.entry = 0;
      return;  // a kind no driver has
  }
  g_kind = int16_t(g_port.regs.kind);
  g_input.open_ = true;
  g_output.open_ = true;
  g_port.open = true;
}

void ComClose() {
  if (com::BackEnd* b = Open()) b->Close();
  g_input.open_ = false;
  g_output.open_ = false;
  g_port.open = false;
  g_port.entry = 0;
  g_kind = kComNone;
  // The UART state can be cleared only now that the back end's Close has taken the interrupt hook
  // off; while hooked, ResetUart does nothing.
  com::ResetUart();
}

int16_t ComDriverKind() { return g_kind; }
bool ComIsOpen() { return g_port.open; }

bool ComCarrier() {
  com::BackEnd* b = Open();
  return b ? b->Carrier() : true;
}

void ComDropDtr() {
  if (com::BackEnd* b = Open()) b->DropDtr();
}

bool ComCharReady() {
  com::BackEnd* b = Open();
  return b ? b->CharReady() : false;
}

uint8_t ComReadChar() {
  com::BackEnd* b = Open();
  return b ? b->ReadChar() : 0;
}

// Only the UART uses n, as a distance from the next byte to be read; the two int 14h back ends
// ignore it.
uint8_t ComPeekChar(uint16_t n) {
  com::BackEnd* b = Open();
  return b ? b->PeekChar(n) : 0;
}

void ComWriteChar(uint8_t ch) {
  if (com::BackEnd* b = Open()) b->WriteChar(ch);
}

void ComWriteBlock(uint16_t count, const uint8_t* buffer) {
  if (com::BackEnd* b = Open()) b->WriteBlock(count, buffer);
}

void ComHoldOutput() {
  if (com::BackEnd* b = Open()) b->HoldOutput();
}

void ComResumeOutput() {
  if (com::BackEnd* b = Open()) b->ResumeOutput();
}

void ComLowerRts() {
  if (com::BackEnd* b = Open()) b->LowerRts();
}

void ComRaiseRts() {
  if (com::BackEnd* b = Open()) b->RaiseRts();
}

void ComPurgeInput() {
  if (com::BackEnd* b = Open()) b->PurgeInput();
}

void ComPurgeOutput() {
  if (com::BackEnd* b = Open()) b->PurgeOutput();
}

bool ComOutputEmpty() {
  com::BackEnd* b = Open();
  return b ? b->OutputEmpty() : true;
}

void ComDrainOutput() {
  if (com::BackEnd* b = Open()) b->DrainOutput();
}

void ComTextFile::Write(std::string_view text) {
  if (!open_) return;
  for (char c : text) ComWriteChar(uint8_t(c));
}

uint8_t ComTextFile::Read() { return open_ ? ComReadChar() : 0; }

ComTextFile& ComInput() { return g_input; }
ComTextFile& ComOutput() { return g_output; }

ComStatus ComGetStatus() {
  ComStatus s;
  s.entry = g_port.entry;
  s.speedCode = g_port.speedCode;
  // Other kinds keep the defaults of ComStatus: transmitter idle, RTS raised and both counts 0.
  if (g_kind == kComUart) com::FillUartStatus(s);
  return s;
}

}  // namespace door

// The remote console's keyboard side: the keyboard service gives the
// local keys and the caller's, merged, as if all were typed locally.
#include <optional>

#include "doorkit/comm/callerkeys.h"
#include "doorkit/comm/comport.h"
#include "doorkit/comm/multitasker.h"
#include "doorkit/comm/remotecon.h"
#include "doorkit/comm/remotecon_state.h"
#include "pc/bios/keyboard.h"
#include "pc/machine/machine.h"

namespace door {

using namespace remotecon;

namespace {

constexpr uint8_t kEsc = 0x1B;
constexpr uint8_t kDelScan = 0x53;

// ---- the keyboard merger ----

uint8_t ScanOf(uint8_t ch) { return pc::bios::ScanCodeOfChar(ch & 0x7F); }

// The caller can neither break the program (Ctrl-C) nor toggle printing
// (Ctrl-P).
uint8_t Tame(uint8_t ch) {
  if (ch == 0x03) return 0x0B;
  if (ch == 0x10) return 0x20;
  return ch;
}

// A caller byte as a key: DEL is the Del key.
pc::bios::Key KeyOfByte(uint8_t c) {
  if (c == 0x7F) return pc::bios::Key{0, kDelScan};
  return pc::bios::Key{c, ScanOf(c)};
}

void SetKey(pc::Regs& r, pc::bios::Key k) { r.ax = k.word(); }

bool AcceptedAfterZero(uint8_t b) {
  return (b >= 0x3B && b <= 0x40) || (b >= 0x47 && b <= 0x53) || b == 0x73 || b == 0x74 || b == 0x76 || b == 0x84;
}

bool LocalKeyWaiting() {
  pc::Regs q;
  q.ax = 0x0100;
  pc::Intr(kKeyboardSpare, q);
  return !q.zero();
}

// The caller's next key once a byte is waiting: an escape sequence decoded
// by the door's one decoder for caller keys (nothing for a control sequence
// of no key), any other byte as the keyboard gives it.
std::optional<pc::bios::Key> CallerKey() {
  const uint8_t c = Tame(TakeCallerByte());
  if (c == kEsc) return ReadEscapeSequence();
  pc::bios::Key key = KeyOfByte(c);
  if (key.ascii == 0 && WaitForCallerByte(4)) {
    // An extended key sent as 0 and its scan code; anything else after
    // the 0 is dropped.
    const uint8_t b = TakeCallerByte();
    if (AcceptedAfterZero(b)) key.scan = b;
  }
  return key;
}

pc::bios::Key ReadMergedKey() {
  for (;;) {
    if (g.decoded) {
      const pc::bios::Key k = *g.decoded;
      g.decoded.reset();
      return k;
    }
    // Bytes already read ahead come first; then a local key before the line.
    if (!CallerBytesReadAhead()) {
      for (;;) {
        if (LocalKeyWaiting()) {
          pc::Regs k;
          k.ax = 0x0000;
          pc::Intr(kKeyboardSpare, k);
          return pc::bios::Key{k.al(), k.ah()};
        }
        if (CallerByteWaiting()) break;
        ComDrainOutput();
        GiveUpTimeSlice();
      }
    }
    if (std::optional<pc::bios::Key> k = CallerKey()) return *k;
  }
}

// A poll decodes an escape sequence at once, so that what it reports is
// the key a read gives; a control sequence of no key is no key waiting.
void PeekMergedKey(pc::Regs& r) {
  while (!g.decoded && CallerByteWaiting() && PeekCallerByte() == kEsc) {
    TakeCallerByte();
    g.decoded = ReadEscapeSequence();
  }
  if (g.decoded) {
    SetKey(r, *g.decoded);
    r.set_zero(false);
  } else if (CallerByteWaiting()) {
    SetKey(r, KeyOfByte(Tame(PeekCallerByte())));
    r.set_zero(false);
  } else {
    pc::Intr(kKeyboardSpare, r);
  }
}

}  // namespace

void RemoteKeyboardHook(pc::Regs& r) {
  pc::EnableInterrupts();
  ComOutputEmpty();
  switch (r.ah() & 0x0F) {
    case 0x00:
      SetKey(r, ReadMergedKey());
      break;
    case 0x01:
      PeekMergedKey(r);
      break;
    case 0x02:
      pc::Intr(kKeyboardSpare, r);
      break;
    default:
      break;
  }
}

}  // namespace door

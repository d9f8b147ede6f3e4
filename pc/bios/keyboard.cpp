#include "pc/bios/keyboard.h"

#include "pc/machine/machine.h"

namespace pc::bios {

namespace {

// US PC keyboard, by 7-bit character (rows of 16 from 00h).
constexpr uint8_t kScanOfChar[128] = {
    0x00, 0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x0E, 0x0F, 0x24, 0x25, 0x26, 0x1C, 0x31, 0x18, 0x19, 0x10, 0x13,
    0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C, 0x01, 0x2B, 0x1B, 0x07, 0x0C, 0x39, 0x02, 0x28, 0x04, 0x05, 0x06,
    0x08, 0x28, 0x0A, 0x0B, 0x09, 0x0D, 0x33, 0x0C, 0x34, 0x35, 0x0B, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09,
    0x0A, 0x27, 0x27, 0x33, 0x0D, 0x34, 0x35, 0x03, 0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25,
    0x26, 0x32, 0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C, 0x1A, 0x2B, 0x1B, 0x07,
    0x0C, 0x29, 0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32, 0x31, 0x18, 0x19, 0x10,
    0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C, 0x1A, 0x2B, 0x1B, 0x29, 0x0E,
};

// Keys only the enhanced functions report (F11, F12 and their shifted
// forms, Alt and Ctrl forms of the grey keys).
constexpr bool EnhancedOnly(Key k) { return k.ascii == 0 && k.scan > 0x84; }

}  // namespace

uint8_t ScanCodeOfChar(uint8_t ch) { return ch < 0x80 ? kScanOfChar[ch] : 0; }

Key KeyOfChar(uint8_t ch) { return Key{ch, ScanCodeOfChar(ch)}; }

bool KeyboardBios::Type(Key k) {
  if (Full()) return false;
  buf_.push_back(k);
  return true;
}

std::optional<Key> KeyboardBios::Front(bool enhanced) {
  while (!buf_.empty()) {
    Key k = buf_.front();
    if (enhanced) return k;
    if (EnhancedOnly(k)) {
      buf_.pop_front();
      continue;
    }
    // Grey keys of the enhanced keyboard carry E0h; 00h/01h report 00h.
    if (k.ascii == 0xE0 && k.scan != 0) k.ascii = 0;
    return k;
  }
  return std::nullopt;
}

Key KeyboardBios::Read(bool enhanced) {
  ++requests_;
  for (;;) {
    if (auto k = Front(enhanced)) {
      buf_.pop_front();
      return *k;
    }
    m_.Idle();
  }
}

std::optional<Key> KeyboardBios::Peek(bool enhanced) {
  ++requests_;
  return Front(enhanced);
}

void KeyboardBios::Handle(Regs& r) {
  switch (r.ah()) {
    case 0x00:
    case 0x10:
      r.ax = Read(r.ah() == 0x10).word();
      break;
    case 0x01:
    case 0x11:
      if (auto k = Peek(r.ah() == 0x11)) {
        r.ax = k->word();
        r.set_zero(false);
      } else {
        r.set_zero(true);
      }
      break;
    case 0x02:
      r.set_al(shift_);
      break;
    case 0x12:
      r.set_al(shift_);
      r.set_ah(shiftExt_);
      break;
    case 0x05:
      r.set_al(Type(Key{r.cl(), r.ch()}) ? 0 : 1);
      break;
    default:
      break;
  }
}

// ---- the program's side: through the vector ------------------------------

Key ReadKey(bool enhanced) {
  Regs r;
  r.ax = enhanced ? 0x1000 : 0x0000;
  Intr(0x16, r);
  return Key{r.al(), r.ah()};
}

std::optional<Key> PeekKey(bool enhanced) {
  Regs r;
  r.ax = enhanced ? 0x1100 : 0x0100;
  r.set_zero(true);
  Intr(0x16, r);
  if (r.zero()) return std::nullopt;
  return Key{r.al(), r.ah()};
}

uint8_t ShiftFlags() {
  Regs r;
  r.ax = 0x0200;
  Intr(0x16, r);
  return r.al();
}

bool StoreKey(Key k) {
  Regs r;
  r.ax = 0x0500;
  r.cx = k.word();
  Intr(0x16, r);
  return r.al() == 0;
}

}  // namespace pc::bios

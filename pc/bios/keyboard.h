// The keyboard BIOS, interrupt 16h, over the BIOS key buffer of (ASCII,
// scan code) pairs. The keyboard's side (the terminal, a test's script)
// types keys into the buffer as the keyboard interrupt does.
#pragma once
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string_view>

#include "pc/machine/regs.h"

namespace pc {
class Machine;
}

namespace pc::bios {

struct Key {
  uint8_t ascii = 0;
  uint8_t scan = 0;
  constexpr uint16_t word() const { return uint16_t((scan << 8) | ascii); }
  friend constexpr bool operator==(Key, Key) = default;
};

// Scan code of the US PC keyboard key that types a 7-bit character
// (control characters take their letter's key); 0 for bytes from 80h.
uint8_t ScanCodeOfChar(uint8_t ch);
// The key that types a character: for example 'x' -> (78h, 2Dh).
Key KeyOfChar(uint8_t ch);

// Scan codes of the keys without a character (ASCII 0).
namespace scan {
inline constexpr uint8_t kF1 = 0x3B, kF10 = 0x44;
inline constexpr uint8_t kShiftF1 = 0x54, kShiftF10 = 0x5D;
inline constexpr uint8_t kHome = 0x47, kUp = 0x48, kPgUp = 0x49, kLeft = 0x4B, kRight = 0x4D;
inline constexpr uint8_t kEnd = 0x4F, kDown = 0x50, kPgDn = 0x51, kIns = 0x52, kDel = 0x53;
inline constexpr uint8_t kCtrlLeft = 0x73, kCtrlRight = 0x74, kCtrlEnd = 0x75, kCtrlPgDn = 0x76;
inline constexpr uint8_t kCtrlHome = 0x77, kCtrlPgUp = 0x84;
inline constexpr uint8_t kAlt1 = 0x78;  // Alt-1 .. Alt-9, Alt-0, Alt--, Alt-= follow
}  // namespace scan

class KeyboardBios {
 public:
  // The PC's buffer holds 15 keys; a key typed into a full buffer is lost.
  static constexpr size_t kCapacity = 15;

  explicit KeyboardBios(Machine& m) : m_(m) {}

  void Handle(Regs& r);

  // ---- the keyboard's side ----
  // False (the key is lost) when the buffer is full.
  bool Type(Key k);
  size_t Count() const { return buf_.size(); }
  bool Full() const { return buf_.size() >= kCapacity; }
  // Shift state as 40:17h (AL of 02h) and 40:18h (AH of 12h) hold it.
  void SetShiftFlags(uint8_t flags, uint8_t extended = 0) {
    shift_ = flags;
    shiftExt_ = extended;
  }

  // ---- the service ----
  // 00h/10h: waits (idling the machine) until a key is there and takes it.
  Key Read(bool enhanced);
  // 01h/11h: the next key without taking it.
  std::optional<Key> Peek(bool enhanced);
  uint8_t shiftFlags() const { return shift_; }
  uint8_t shiftFlagsExtended() const { return shiftExt_; }

  // Reads and polls made so far (a terminal starts showing the screen once
  // a program asks for keys).
  uint64_t requests() const { return requests_; }

 private:
  // Drops what the standard functions 00h/01h cannot report and gives the
  // rest in their form.
  std::optional<Key> Front(bool enhanced);
  Machine& m_;
  std::deque<Key> buf_;
  uint8_t shift_ = 0, shiftExt_ = 0;
  uint64_t requests_ = 0;
};

// Through interrupt 16h (hooks see these).
Key ReadKey(bool enhanced = false);                 // 00h / 10h
std::optional<Key> PeekKey(bool enhanced = false);  // 01h / 11h
uint8_t ShiftFlags();                               // 02h
bool StoreKey(Key k);                               // 05h

}  // namespace pc::bios

// CPU registers and far pointers as the interrupt services see them.
#pragma once
#include <compare>
#include <cstdint>

namespace pc {

// A real-mode segment:offset address.
struct FarPtr {
  uint16_t seg = 0;
  uint16_t off = 0;

  constexpr uint32_t Linear() const { return (uint32_t(seg) << 4) + off; }
  constexpr bool IsNull() const { return seg == 0 && off == 0; }
  friend constexpr bool operator==(FarPtr, FarPtr) = default;
};

// Flag bits of the FLAGS register.
enum Flag : uint16_t {
  kCarry = 0x0001,
  kZero = 0x0040,
  kInterrupt = 0x0200,
};

// The 16-bit registers and flags handed to an interrupt service. `buf` stands
// for the segment:offset buffer argument of the services that take one
// (DS:DX, ES:BX, CX:DX, ES:BP); `buf2` for a second one (ES:DI).
struct Regs {
  uint16_t ax = 0, bx = 0, cx = 0, dx = 0;
  uint16_t si = 0, di = 0, bp = 0;
  uint16_t ds = 0, es = 0;
  uint16_t flags = 0;
  void* buf = nullptr;
  void* buf2 = nullptr;

  constexpr uint8_t al() const { return uint8_t(ax); }
  constexpr uint8_t ah() const { return uint8_t(ax >> 8); }
  constexpr uint8_t bl() const { return uint8_t(bx); }
  constexpr uint8_t bh() const { return uint8_t(bx >> 8); }
  constexpr uint8_t cl() const { return uint8_t(cx); }
  constexpr uint8_t ch() const { return uint8_t(cx >> 8); }
  constexpr uint8_t dl() const { return uint8_t(dx); }
  constexpr uint8_t dh() const { return uint8_t(dx >> 8); }
  constexpr void set_al(uint8_t v) { ax = uint16_t((ax & 0xFF00) | v); }
  constexpr void set_ah(uint8_t v) { ax = uint16_t((ax & 0x00FF) | (v << 8)); }
  constexpr void set_bl(uint8_t v) { bx = uint16_t((bx & 0xFF00) | v); }
  constexpr void set_bh(uint8_t v) { bx = uint16_t((bx & 0x00FF) | (v << 8)); }
  constexpr void set_cl(uint8_t v) { cx = uint16_t((cx & 0xFF00) | v); }
  constexpr void set_ch(uint8_t v) { cx = uint16_t((cx & 0x00FF) | (v << 8)); }
  constexpr void set_dl(uint8_t v) { dx = uint16_t((dx & 0xFF00) | v); }
  constexpr void set_dh(uint8_t v) { dx = uint16_t((dx & 0x00FF) | (v << 8)); }

  constexpr bool carry() const { return flags & kCarry; }
  constexpr void set_carry(bool on) { flags = on ? (flags | kCarry) : (flags & ~kCarry); }
  constexpr bool zero() const { return flags & kZero; }
  constexpr void set_zero(bool on) { flags = on ? (flags | kZero) : (flags & ~kZero); }

  // The usual DOS error return: carry set, AX = code.
  constexpr void Fail(uint16_t code) {
    set_carry(true);
    ax = code;
  }
  constexpr void Ok() { set_carry(false); }
};

}  // namespace pc

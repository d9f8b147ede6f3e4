// Field codecs for on-disk records: little-endian numbers, length-prefixed
// strings of fixed capacity, 32-bit sets, packed dates and times. Every
// record of the data files is read and written through these, field by
// field at its offset; no structure is ever written as it lies in memory.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>

namespace door {

inline uint8_t GetByte(const uint8_t* p, size_t off) { return p[off]; }
inline void PutByte(uint8_t* p, size_t off, uint8_t v) { p[off] = v; }

inline uint16_t GetWord(const uint8_t* p, size_t off) { return uint16_t(p[off] | (p[off + 1] << 8)); }
inline void PutWord(uint8_t* p, size_t off, uint16_t v) {
  p[off] = uint8_t(v);
  p[off + 1] = uint8_t(v >> 8);
}

inline int16_t GetInteger(const uint8_t* p, size_t off) { return int16_t(GetWord(p, off)); }
inline void PutInteger(uint8_t* p, size_t off, int16_t v) { PutWord(p, off, uint16_t(v)); }

inline int32_t GetLongint(const uint8_t* p, size_t off) {
  uint32_t v = uint32_t(p[off]) | uint32_t(p[off + 1]) << 8 | uint32_t(p[off + 2]) << 16 | uint32_t(p[off + 3]) << 24;
  return int32_t(v);
}
inline void PutLongint(uint8_t* p, size_t off, int32_t v) {
  uint32_t u = uint32_t(v);
  for (int i = 0; i < 4; ++i) p[off + size_t(i)] = uint8_t(u >> (8 * i));
}

// Any non-zero byte reads as true; true is written as 1.
inline bool GetBoolean(const uint8_t* p, size_t off) { return p[off] != 0; }
inline void PutBoolean(uint8_t* p, size_t off, bool v) { p[off] = v ? 1 : 0; }

// string[cap]: a length byte and cap character positions. A length byte
// above the capacity (a damaged file) reads as the capacity.
inline std::string GetString(const uint8_t* p, size_t off, size_t cap) {
  size_t n = p[off];
  if (n > cap) n = cap;
  return std::string(reinterpret_cast<const char*>(p + off + 1), n);
}
// Longer text is cut to the capacity; the positions beyond it are zeroed.
inline void PutString(uint8_t* p, size_t off, size_t cap, const std::string& s) {
  size_t n = s.size() < cap ? s.size() : cap;
  p[off] = uint8_t(n);
  std::memset(p + off + 1, 0, cap);
  std::memcpy(p + off + 1, s.data(), n);
}

// set4: bit (k mod 8) of byte (k div 8) for k in 0..31.
using Set4 = uint32_t;
inline Set4 GetSet4(const uint8_t* p, size_t off) { return uint32_t(GetLongint(p, off)); }
inline void PutSet4(uint8_t* p, size_t off, Set4 v) { PutLongint(p, off, int32_t(v)); }
constexpr Set4 SetOf(std::initializer_list<int> members) {
  Set4 s = 0;
  for (int k : members) s |= Set4(1) << k;
  return s;
}
constexpr Set4 SetRange(int first, int last) {
  Set4 s = 0;
  for (int k = first; k <= last; ++k) s |= Set4(1) << k;
  return s;
}
constexpr bool InSet(Set4 s, int k) { return k >= 0 && k < 32 && ((s >> k) & 1); }

// PackedDate: year mod 100, month, day. PackedTime: hour, minute.
struct PackedDate {
  uint8_t year = 0, month = 0, day = 0;
  friend bool operator==(const PackedDate&, const PackedDate&) = default;
};
struct PackedTime {
  uint8_t hour = 0, minute = 0;
  friend bool operator==(const PackedTime&, const PackedTime&) = default;
};

// A date that is not all zero gets a month outside 1..12 and a day outside
// 1..31 replaced by 1, as the date routines read it.
constexpr PackedDate NormalisedDate(PackedDate d) {
  if (d.year == 0 && d.month == 0 && d.day == 0) return d;
  if (d.month < 1 || d.month > 12) d.month = 1;
  if (d.day < 1 || d.day > 31) d.day = 1;
  return d;
}

// Reading normalises; the raw bytes are what GetByte gives.
inline PackedDate GetDate(const uint8_t* p, size_t off) {
  return NormalisedDate(PackedDate{p[off], p[off + 1], p[off + 2]});
}
inline void PutDate(uint8_t* p, size_t off, PackedDate d) {
  p[off] = d.year;
  p[off + 1] = d.month;
  p[off + 2] = d.day;
}
inline PackedTime GetTime(const uint8_t* p, size_t off) { return PackedTime{p[off], p[off + 1]}; }
inline void PutTime(uint8_t* p, size_t off, PackedTime t) {
  p[off] = t.hour;
  p[off + 1] = t.minute;
}

// The system clock as packed values (DOS 2Ah and 2Ch).
PackedDate Today();
PackedTime Now();

}  // namespace door

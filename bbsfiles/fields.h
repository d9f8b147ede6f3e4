// Records of the host BBS's data files as fixed-size byte images with named
// fields at fixed offsets. A field is a small descriptor (offset, capacity)
// that reads and writes its value little-endian at its place; bytes no
// field names are kept as they were read, so writing a record back never
// loses what another program stored there.
#pragma once
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "doorkit/files/fields.h"

namespace bbs {

using door::PackedDate;
using door::PackedTime;
using door::Set4;

template <size_t N>
struct RecordImage {
  static constexpr size_t kSize = N;
  std::array<uint8_t, N> bytes{};

  uint8_t* data() { return bytes.data(); }
  const uint8_t* data() const { return bytes.data(); }
  void Clear() { bytes.fill(0); }

  template <class F>
  typename F::Value Get(const F& f) const {
    static_assert(F::kWidth <= N);
    return f.Read(bytes.data());
  }
  template <class F>
  void Set(const F& f, const typename F::Value& v) {
    f.Write(bytes.data(), v);
  }
};

#define KR_SCALAR_FIELD(Name, Type, Width, Getter, Putter)                    \
  struct Name {                                                               \
    using Value = Type;                                                       \
    static constexpr size_t kWidth = Width;                                   \
    size_t off;                                                               \
    Value Read(const uint8_t* p) const { return door::Getter(p, off); }       \
    void Write(uint8_t* p, const Value& v) const { door::Putter(p, off, v); } \
  };
KR_SCALAR_FIELD(ByteField, uint8_t, 1, GetByte, PutByte)
KR_SCALAR_FIELD(BoolField, bool, 1, GetBoolean, PutBoolean)
KR_SCALAR_FIELD(WordField, uint16_t, 2, GetWord, PutWord)
KR_SCALAR_FIELD(IntegerField, int16_t, 2, GetInteger, PutInteger)
KR_SCALAR_FIELD(LongintField, int32_t, 4, GetLongint, PutLongint)
KR_SCALAR_FIELD(Set4Field, Set4, 4, GetSet4, PutSet4)
KR_SCALAR_FIELD(DateField, PackedDate, 3, GetDate, PutDate)
KR_SCALAR_FIELD(TimeField, PackedTime, 2, GetTime, PutTime)
#undef KR_SCALAR_FIELD

// string[cap]
struct StringField {
  using Value = std::string;
  static constexpr size_t kWidth = 1;
  size_t off;
  size_t cap;
  Value Read(const uint8_t* p) const { return door::GetString(p, off, cap); }
  void Write(uint8_t* p, const Value& v) const { door::PutString(p, off, cap, v); }
};

// A record embedded in another at an offset.
template <class R>
struct SubRecordField {
  using Value = R;
  static constexpr size_t kWidth = R::kSize;
  size_t off;
  Value Read(const uint8_t* p) const {
    R r;
    std::copy_n(p + off, R::kSize, r.bytes.begin());
    return r;
  }
  void Write(uint8_t* p, const Value& v) const { std::copy(v.bytes.begin(), v.bytes.end(), p + off); }
};

}  // namespace bbs

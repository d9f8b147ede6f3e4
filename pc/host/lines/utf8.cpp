#include "pc/host/lines/utf8.h"

#include "pc/bios/cp437.h"

namespace pc::host {

bool IsLineControl(uint8_t b) { return b == 0x00 || (b >= 0x07 && b <= 0x0D) || b == 0x1B; }

void AppendLineByteAsUtf8(uint8_t byte, bool textScreen, std::string& out) {
  const bool glyph = byte >= 0x80 || (textScreen && (byte < 0x20 || byte == 0x7F) && !IsLineControl(byte));
  if (!glyph) {
    out.push_back(char(byte));
    return;
  }
  bios::AppendUtf8(bios::Cp437ToUnicode(byte), out);
}

std::optional<uint8_t> Utf8ToCp437::Feed(uint8_t b) {
  if (need_ > 0) {
    if ((b & 0xC0) == 0x80) {
      cp_ = (cp_ << 6) | (b & 0x3F);
      if (--need_ > 0) return std::nullopt;
      // Only the characters of 80h-FFh: a glyph of a control byte (a
      // smiley for 01h) must not turn into that control.
      int k = bios::UnicodeToCp437(cp_);
      return k >= 0x80 ? uint8_t(k) : uint8_t('?');
    }
    need_ = 0;  // a broken sequence is dropped; this byte starts afresh
  }
  if (b < 0x80) return b;
  if ((b & 0xE0) == 0xC0) {
    cp_ = b & 0x1F;
    need_ = 1;
  } else if ((b & 0xF0) == 0xE0) {
    cp_ = b & 0x0F;
    need_ = 2;
  } else if ((b & 0xF8) == 0xF0) {
    cp_ = b & 0x07;
    need_ = 3;
  }
  return std::nullopt;
}

}  // namespace pc::host

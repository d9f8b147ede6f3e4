// The UTF-8 side of a caller's line, for callers whose terminal expects
// UTF-8: the program's code page 437 bytes go out as UTF-8, the caller's
// UTF-8 keys come back as code page 437 (the character tables themselves
// are pc/bios/cp437.h). Line controls stay as they are, so ANSI sequences
// pass unchanged.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

namespace pc::host {

// One byte for the caller as UTF-8. Bytes of 80h-FFh become their glyphs.
// On a text screen (Machine::callerTextScreen) so do the bytes below 20h
// that are not line controls and 7Fh: a PC shows them as smileys, card
// suits and arrows. NUL, BEL, BS, TAB, LF, VT, FF, CR and ESC stay controls,
// as does everything below 80h of any other stream (RIPscrip's ^A, ^K).
void AppendLineByteAsUtf8(uint8_t byte, bool textScreen, std::string& out);
// The controls above.
bool IsLineControl(uint8_t byte);

// UTF-8 keys back to code page 437, byte by byte. A character that code
// page 437 lacks becomes '?'; malformed sequences are dropped.
class Utf8ToCp437 {
 public:
  std::optional<uint8_t> Feed(uint8_t byte);

 private:
  char32_t cp_ = 0;
  int need_ = 0;
};

}  // namespace pc::host

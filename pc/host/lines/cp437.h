// Code page 437 and UTF-8, for callers whose terminal expects UTF-8.
// Bytes below 80h (the ASCII controls and characters) stay as they are, so
// ANSI sequences pass unchanged.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

namespace pc::host {

// The Unicode character code page 437 shows for a byte of 80h or more.
char32_t Cp437ToUnicode(uint8_t byte);
// The UTF-8 bytes a code page 437 byte goes out as.
void AppendCp437AsUtf8(uint8_t byte, std::string& out);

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

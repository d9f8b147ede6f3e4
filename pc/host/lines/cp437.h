// Code page 437 and UTF-8, for callers whose terminal expects UTF-8.
// Bytes below 80h (the ASCII controls and characters) stay as they are, so
// ANSI sequences pass unchanged.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

namespace pc::host {

// Sending is pc::bios::AppendCp437AsUtf8.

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

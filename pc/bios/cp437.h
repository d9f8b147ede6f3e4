// Code page 437, the PC's character set, and its Unicode counterparts.
#pragma once
#include <cstdint>
#include <string>

namespace pc::bios {

// The Unicode character a PC shows for a code page 437 byte. The control
// range 01h-1Fh and 7Fh have glyphs of their own in text mode (smileys,
// card suits, arrows); 00h shows as a blank.
char32_t Cp437ToUnicode(uint8_t ch);

// The code page 437 byte for a Unicode character, or -1 when there is none.
int UnicodeToCp437(char32_t u);

// Text in code page 437 as UTF-8, one byte at a time: bytes below 80h (the
// ASCII controls and characters) stay as they are, so line ends and ANSI
// sequences pass unchanged; the rest become their Unicode glyphs.
void AppendCp437AsUtf8(uint8_t byte, std::string& out);
// One character of the Basic Multilingual Plane as UTF-8.
void AppendUtf8(char32_t c, std::string& out);

}  // namespace pc::bios

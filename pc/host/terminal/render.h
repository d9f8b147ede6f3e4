// How a cell of the PC screen looks on a terminal: its glyph and colours.
#pragma once
#include <cstdint>

#include "pc/bios/screen.h"

namespace pc::host {

// What the terminal can do.
struct TermCaps {
  int colours = 8;        // 8, 16 or more
  bool canBlink = false;  // bit 7 blinks; otherwise it brightens the background
  bool unicode = true;    // the locale encodes Unicode (UTF-8)
};

struct Look {
  char32_t glyph = U' ';
  // Terminal colour numbers (0 black, 1 red, 2 green, 3 yellow, 4 blue,
  // 5 magenta, 6 cyan, 7 white; +8 bright).
  int fg = 7, bg = 0;
  bool bold = false;  // bright foreground on an 8-colour terminal
  bool blink = false;
  friend bool operator==(const Look&, const Look&) = default;
};

// The terminal colour of a CGA colour index 0-15 (blue-green-red order).
int TerminalColourOf(int cga);

// A cell as shown: the code page 437 glyph (ASCII stand-ins when the
// terminal has no Unicode), the 16 CGA colours, bit 7 as blink or bright
// background. Monochrome mode shows grey, white and reverse.
Look LookOf(bios::Cell cell, bool monochrome, const TermCaps& caps);

// The ASCII stand-in for a code page 437 character.
char AsciiOf(uint8_t ch);

}  // namespace pc::host

#include "pc/host/terminal/render.h"

#include "pc/bios/cp437.h"

namespace pc::host {

int TerminalColourOf(int cga) {
  // Swaps the blue and red bits: CGA 1 (blue) becomes 4, and 9 becomes 12 with the bright bit
  // kept.
  static constexpr int kMap[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  return kMap[cga & 7] + (cga & 8);
}

char AsciiOf(uint8_t ch) {
  if (ch >= 0x20 && ch < 0x7F) return char(ch);
  if (ch >= 0xB3 && ch <= 0xDA) {
    // Box drawing: lines and corners.
    switch (ch) {
      case 0xB3:
      case 0xBA:
        return '|';
      case 0xC4:
      case 0xCD:
        return '-';
      default:
        return '+';
    }
  }
  if (ch >= 0xB0 && ch <= 0xB2) return '#';
  if (ch >= 0xDB && ch <= 0xDF) return '#';
  if (ch == 0x00 || ch == 0xFF) return ' ';
  if (ch == 0xFA || ch == 0xF9 || ch == 0x07) return '.';
  if (ch == 0x18 || ch == 0x1E) return '^';
  if (ch == 0x19 || ch == 0x1F) return 'v';
  if (ch == 0x1A || ch == 0x10) return '>';
  if (ch == 0x1B || ch == 0x11) return '<';
  return '?';
}

Look LookOf(bios::Cell cell, bool monochrome, const TermCaps& caps) {
  Look l;
  l.glyph = caps.unicode ? bios::Cp437ToUnicode(cell.ch) : char32_t(AsciiOf(cell.ch));
  int fg = cell.attr & 0x0F;
  int bg = (cell.attr >> 4) & 0x07;
  bool high = cell.attr & 0x80;
  if (monochrome) {
    // The monochrome adapter: 70h is reverse, 00h and 08h are invisible,
    // everything else is grey or (intensity) white on black.
    bool reverse = (cell.attr & 0x77) == 0x70;
    bool dark = (cell.attr & 0x77) == 0x00;
    int ink = dark ? 0 : (fg & 8) ? 15 : 7;
    fg = reverse ? 0 : ink;
    bg = reverse ? 7 : 0;
  }
  // On a terminal with neither blink nor 16 colours, bit 7 has no effect.
  if (high) {
    if (caps.canBlink)
      l.blink = true;
    else if (caps.colours >= 16)
      bg += 8;
  }
  if (caps.colours >= 16) {
    l.fg = TerminalColourOf(fg);
  } else {
    // Attribute 0Eh on 8 colours: 14 & 7 = 6 maps to 3, yellow, and bold stands for the
    // brightness.
    l.fg = TerminalColourOf(fg & 7);
    l.bold = fg & 8;
  }
  l.bg = TerminalColourOf(bg & (caps.colours >= 16 ? 15 : 7));
  return l;
}

}  // namespace pc::host

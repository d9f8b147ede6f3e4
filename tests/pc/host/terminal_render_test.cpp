#include <gtest/gtest.h>

#include "pc/bios/cp437.h"
#include "pc/host/terminal/render.h"

namespace pc::host {
namespace {

TEST(TerminalRender, Cp437GlyphsAsUnicode) {
  struct Case {
    uint8_t ch;
    char32_t u;
  };
  const Case cases[] = {
      {0xC9, U'\u2554'}, {0xBB, U'\u2557'}, {0xC8, U'\u255A'}, {0xBC, U'\u255D'}, {0xCD, U'\u2550'}, {0xBA, U'\u2551'},
      {0xDA, U'\u250C'}, {0xBF, U'\u2510'}, {0xC0, U'\u2514'}, {0xD9, U'\u2518'}, {0xC4, U'\u2500'}, {0xB3, U'\u2502'},
      {0xC5, U'\u253C'}, {0xD5, U'\u2552'}, {0xD6, U'\u2553'}, {0xDB, U'\u2588'}, {0xDC, U'\u2584'}, {0xDD, U'\u258C'},
      {0xDE, U'\u2590'}, {0xDF, U'\u2580'}, {0xB0, U'\u2591'}, {0xB1, U'\u2592'}, {0xB2, U'\u2593'}, {0xFA, U'\u00B7'},
      {0xF9, U'\u2219'}, {0x04, U'\u2666'}, {0x18, U'\u2191'}, {0x19, U'\u2193'}, {0x1A, U'\u2192'}, {0x1B, U'\u2190'},
      {0xFE, U'\u25A0'}, {0x01, U'\u263A'}, {0x00, U' '},      {'A', U'A'},       {0x82, U'\u00E9'}, {0x7F, U'\u2302'},
      {0xFF, U'\u00A0'}, {0xE1, U'\u00DF'},
  };
  for (const Case& c : cases) EXPECT_EQ(bios::Cp437ToUnicode(c.ch), c.u) << int(c.ch);
  // And back, for every glyph but the blank of 00h.
  for (int ch = 1; ch < 256; ++ch) EXPECT_EQ(bios::UnicodeToCp437(bios::Cp437ToUnicode(uint8_t(ch))), ch);
  EXPECT_EQ(bios::UnicodeToCp437(U'\u20AC'), -1);
}

TEST(TerminalRender, CgaColoursBlinkAndBrightBackgrounds) {
  const TermCaps rich{256, false, true};
  const TermCaps blinking{256, true, true};
  const TermCaps eight{8, false, false};
  // Yellow on blue: CGA 14 on 1 is bright yellow (3 + 8) on blue (4).
  EXPECT_EQ(LookOf({0xC9, 0x1E}, false, rich), (Look{U'\u2554', 11, 4, false, false}));
  // Bit 7: a bright background where the terminal cannot blink, blink where it can.
  EXPECT_EQ(LookOf({'x', 0x9C}, false, rich), (Look{U'x', 9, 12, false, false}));
  EXPECT_EQ(LookOf({'x', 0x9C}, false, blinking), (Look{U'x', 9, 4, false, true}));
  // Eight colours: intensity as bold; ASCII stand-ins without Unicode.
  EXPECT_EQ(LookOf({0xC9, 0x4F}, false, eight), (Look{U'+', 7, 1, true, false}));
  EXPECT_EQ(LookOf({0xCD, 0x07}, false, eight).glyph, U'-');
  EXPECT_EQ(LookOf({0xB1, 0x07}, false, eight).glyph, U'#');
  // Monochrome: reverse video and intensity.
  EXPECT_EQ(LookOf({'m', 0x70}, true, rich), (Look{U'm', 0, 7, false, false}));
  EXPECT_EQ(LookOf({'m', 0x0F}, true, rich), (Look{U'm', 15, 0, false, false}));
  EXPECT_EQ(LookOf({'m', 0x1A}, true, rich), (Look{U'm', 15, 0, false, false}));
  for (int cga = 0; cga < 16; ++cga) {
    static constexpr int kAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    EXPECT_EQ(TerminalColourOf(cga), kAnsi[cga & 7] + (cga & 8));
  }
}

}  // namespace
}  // namespace pc::host

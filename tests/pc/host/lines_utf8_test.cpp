// Code page 437 to a UTF-8 caller, byte by byte: what is a glyph and what
// stays a control, on a text screen and on any other stream.
#include <gtest/gtest.h>

#include <string>

#include "pc/host/lines/utf8.h"

namespace pc::host {
namespace {

TEST(LineUtf8, GlyphsAndControls) {
  struct Case {
    uint8_t byte;
    std::string textScreen, otherStream;
  };
  const Case cases[] = {
      {0x04, "\u2666", "\x04"},  // gridbane's mark
      {0x01, "\u263a", "\x01"},  // RIPscrip's ^A stays a control outside a text screen
      {0x0B, "\x0b", "\x0b"},    // VT
      {0x0E, "\u266b", "\x0e"},  // SO would switch a terminal's character set
      {0x10, "\u25ba", "\x10"},   {0x1A, "\u2192", "\x1a"}, {0x1F, "\u25bc", "\x1f"}, {0x7F, "\u2302", "\x7f"},
      {0xC9, "\u2554", "\u2554"},  // box corners always
      {0xFA, "\u00b7", "\u00b7"}, {'A', "A", "A"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.byte));
    std::string text, other;
    AppendLineByteAsUtf8(c.byte, true, text);
    AppendLineByteAsUtf8(c.byte, false, other);
    EXPECT_EQ(text, c.textScreen);
    EXPECT_EQ(other, c.otherStream);
  }
  // The controls an ANSI stream is made of pass as they are.
  for (uint8_t control : {0x00, 0x07, 0x08, 0x09, 0x0A, 0x0C, 0x0D, 0x1B}) {
    SCOPED_TRACE(int(control));
    EXPECT_TRUE(IsLineControl(control));
    std::string out;
    AppendLineByteAsUtf8(control, true, out);
    EXPECT_EQ(out, std::string(1, char(control)));
  }
}

// A glyph typed back by the caller is not taken for the control it stands
// for on the screen.
TEST(LineUtf8, TypedGlyphOfAControlIsNotThatControl) {
  Utf8ToCp437 in;
  std::string got;
  for (char c : std::string("\u2666\u2554x"))
    if (auto k = in.Feed(uint8_t(c))) got.push_back(char(*k));
  EXPECT_EQ(got, "?\xC9x");
}

}  // namespace
}  // namespace pc::host

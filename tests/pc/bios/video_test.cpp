#include "pc/bios/video.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pc/sim/virtual_machine.h"

namespace pc::bios {
namespace {

class VideoTest : public ::testing::Test {
 protected:
  // Row r is filled with the letter 'A' + r in attribute 0x10 + r.
  void FillRows() {
    for (int r = 0; r < kRows; ++r)
      for (int c = 0; c < kColumns; ++c) scr().Put(r, c, Cell{uint8_t('A' + r), uint8_t(0x10 + r)});
  }
  Screen& scr() { return vm.screen(); }
  std::string Chars(int row, int col, int len) { return scr().Text(row, col, len); }
  sim::VirtualMachine vm;
};

TEST_F(VideoTest, SetModeClearsAndGetModeReports) {
  FillRows();
  SetCursor(10, 10);
  SetMode(7);
  EXPECT_EQ(scr().At(3, 3), (Cell{' ', 0x07}));
  CursorInfo c = GetCursor();
  EXPECT_EQ(c.row, 0);
  EXPECT_EQ(c.col, 0);
  EXPECT_EQ(c.start, 0x0B);
  EXPECT_EQ(c.end, 0x0C);
  ModeInfo m = GetMode();
  EXPECT_EQ(m.mode, 7);
  EXPECT_EQ(m.columns, 80);
  EXPECT_EQ(m.page, 0);

  FillRows();
  SetMode(0x83);  // bit 7: keep the page
  EXPECT_EQ(scr().At(3, 3).ch, 'D');
  EXPECT_EQ(GetMode().mode, 3);
  SetMode(0x13);  // a graphics mode: not there, nothing changes
  EXPECT_EQ(GetMode().mode, 3);
  EXPECT_EQ(scr().At(3, 3).ch, 'D');
}

TEST_F(VideoTest, CursorPositionAndShape) {
  SetCursor(24, 79);
  SetCursorShape(0x20, 0x00);
  CursorInfo c = GetCursor();
  EXPECT_EQ(c.row, 24);
  EXPECT_EQ(c.col, 79);
  EXPECT_TRUE(scr().CursorHidden());
  SetCursorShape(0x06, 0x07);
  EXPECT_FALSE(scr().CursorHidden());
}

struct ScrollCase {
  const char* name;
  uint8_t fn;  // 06h up, 07h down
  uint8_t lines;
  // Expected letters of rows 4..9 inside the window (columns 10..19).
  const char* inside;
};

class ScrollTest : public VideoTest, public ::testing::WithParamInterface<ScrollCase> {};

TEST_P(ScrollTest, WindowMovesWithAttributeOutsideUntouched) {
  const ScrollCase& tc = GetParam();
  FillRows();
  // Window rows 4-9, columns 10-19; new lines in attribute 4Eh.
  if (tc.fn == 6)
    ScrollUp(tc.lines, 0x4E, 4, 10, 9, 19);
  else
    ScrollDown(tc.lines, 0x4E, 4, 10, 9, 19);
  for (int r = 4; r <= 9; ++r) {
    char want = tc.inside[r - 4];
    for (int c = 10; c <= 19; ++c) {
      Cell cell = scr().At(r, c);
      if (want == ' ') {
        EXPECT_EQ(cell, (Cell{' ', 0x4E})) << tc.name << " row " << r;
      } else {
        EXPECT_EQ(cell, (Cell{uint8_t(want), uint8_t(0x10 + (want - 'A'))})) << tc.name << " row " << r;
      }
    }
    // Beside the window nothing moved.
    EXPECT_EQ(scr().At(r, 9).ch, 'A' + r) << tc.name;
    EXPECT_EQ(scr().At(r, 20).ch, 'A' + r) << tc.name;
  }
  EXPECT_EQ(Chars(3, 10, 10), std::string(10, 'D'));
  EXPECT_EQ(Chars(10, 10, 10), std::string(10, 'K'));
}

INSTANTIATE_TEST_SUITE_P(Video, ScrollTest,
                         ::testing::Values(ScrollCase{"up1", 6, 1, "FGHIJ "}, ScrollCase{"up2", 6, 2, "GHIJ  "},
                                           ScrollCase{"down1", 7, 1, " EFGHI"}, ScrollCase{"down3", 7, 3, "   EFG"},
                                           ScrollCase{"up0_clears", 6, 0, "      "},
                                           ScrollCase{"down0_clears", 7, 0, "      "},
                                           ScrollCase{"up_more_than_height", 6, 9, "      "}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(VideoTest, WriteCharAttrAndCharReadBackWithoutMovingCursor) {
  SetCursor(2, 78);
  WriteCharAttr('x', 0x1F, 4);  // runs on into the next row
  EXPECT_EQ(GetCursor().row, 2);
  EXPECT_EQ(GetCursor().col, 78);
  EXPECT_EQ(ReadCharAttr(), (Cell{'x', 0x1F}));
  EXPECT_EQ(scr().At(3, 1), (Cell{'x', 0x1F}));
  EXPECT_EQ(scr().At(3, 2), (Cell{' ', 0x07}));

  SetCursor(2, 79);
  WriteChar('y', 2);  // attributes kept
  EXPECT_EQ(ReadCellAt(2, 79), (Cell{'y', 0x1F}));
  EXPECT_EQ(ReadCellAt(3, 0), (Cell{'y', 0x1F}));

  // Up to the end of the page, no further.
  SetCursor(24, 78);
  WriteCharAttr('z', 0x70, 500);
  EXPECT_EQ(scr().At(24, 79), (Cell{'z', 0x70}));
  EXPECT_EQ(scr().At(0, 0), (Cell{' ', 0x07}));

  WriteCellAt(5, 5, Cell{'Q', 0x2A});
  EXPECT_EQ(ReadCellAt(5, 5), (Cell{'Q', 0x2A}));
}

TEST_F(VideoTest, TeletypeControlsAsPcBios) {
  SetCursor(5, 0);
  WriteCharAttr(' ', 0x1E, 80);
  for (char c : std::string("abc\bX")) Teletype(uint8_t(c));
  EXPECT_EQ(Chars(5, 0, 4), "abX ");
  EXPECT_EQ(scr().At(5, 0).attr, 0x1E);  // teletype keeps the attribute
  Teletype('\r');
  EXPECT_EQ(GetCursor().col, 0);
  Teletype('\b');  // nothing left of column 0
  EXPECT_EQ(GetCursor().col, 0);
  Teletype('\n');  // down, column kept
  EXPECT_EQ(GetCursor().row, 6);
  uint64_t bells = scr().bells();
  Teletype('\a');
  EXPECT_EQ(scr().bells(), bells + 1);
  EXPECT_EQ(GetCursor().col, 0);
  EXPECT_EQ(scr().At(6, 0).ch, ' ');
}

TEST_F(VideoTest, TeletypeWrapsAtColumn80AndScrollsAtRow25) {
  FillRows();
  SetCursor(23, 78);
  Teletype('1');
  Teletype('2');  // column 79, then wrap
  EXPECT_EQ(GetCursor().row, 24);
  EXPECT_EQ(GetCursor().col, 0);
  EXPECT_EQ(Chars(23, 78, 2), "12");
  SetCursor(24, 78);
  Teletype('3');
  Teletype('4');  // wraps below the page: it scrolls up one line
  EXPECT_EQ(GetCursor().row, 24);
  EXPECT_EQ(GetCursor().col, 0);
  EXPECT_EQ(Chars(22, 78, 2), "12");
  EXPECT_EQ(Chars(23, 78, 2), "34");
  EXPECT_EQ(Chars(0, 0, 3), "BBB");  // row 0 went away
  // The new bottom line takes the attribute of the cell under the cursor.
  EXPECT_EQ(scr().At(24, 5), (Cell{' ', uint8_t(0x10 + 24)}));

  // A line feed on the last row scrolls as well.
  Teletype('\n');
  EXPECT_EQ(Chars(21, 78, 2), "12");
  EXPECT_EQ(GetCursor().row, 24);
}

struct StringCase {
  uint8_t mode;
  bool movesCursor;
  bool perCharAttr;
};

class WriteStringTest : public VideoTest, public ::testing::WithParamInterface<StringCase> {};

TEST_P(WriteStringTest, AllModes) {
  const StringCase& tc = GetParam();
  SetCursor(1, 1);
  // "Hi" CR LF "!" from row 10, column 70: CR LF act as in teletype.
  std::vector<uint8_t> data;
  const std::string text = "Hi\r\n!";
  const uint8_t attrs[] = {0x1A, 0x2B, 0x00, 0x00, 0x3C};
  for (size_t i = 0; i < text.size(); ++i) {
    data.push_back(uint8_t(text[i]));
    if (tc.perCharAttr) data.push_back(attrs[i]);
  }
  WriteString(tc.mode, 10, 70, data.data(), uint16_t(text.size()), 0x4F);
  EXPECT_EQ(ReadCellAt(10, 70), (Cell{'H', uint8_t(tc.perCharAttr ? 0x1A : 0x4F)}));
  EXPECT_EQ(ReadCellAt(10, 71), (Cell{'i', uint8_t(tc.perCharAttr ? 0x2B : 0x4F)}));
  EXPECT_EQ(ReadCellAt(11, 0), (Cell{'!', uint8_t(tc.perCharAttr ? 0x3C : 0x4F)}));
  EXPECT_EQ(ReadCellAt(11, 1), (Cell{' ', 0x07}));
  // The cursor: after the text, or back where it was.
  SetCursor(1, 1);
  WriteString(tc.mode, 10, 70, data.data(), uint16_t(text.size()), 0x4F);
  CursorInfo c = GetCursor();
  if (tc.movesCursor) {
    EXPECT_EQ(c.row, 11);
    EXPECT_EQ(c.col, 1);
  } else {
    EXPECT_EQ(c.row, 1);
    EXPECT_EQ(c.col, 1);
  }
}

INSTANTIATE_TEST_SUITE_P(Video, WriteStringTest,
                         ::testing::Values(StringCase{0, false, false}, StringCase{1, true, false},
                                           StringCase{2, false, true}, StringCase{3, true, true}),
                         [](const auto& info) { return "mode" + std::to_string(info.param.mode); });

TEST_F(VideoTest, WriteStringWrapsAndScrollsAtBottom) {
  FillRows();
  const std::string text = "xyz";
  WriteString(1, 24, 79, text.data(), 3, 0x5A);
  EXPECT_EQ(Chars(23, 79, 1), "x");
  EXPECT_EQ(Chars(24, 0, 2), "yz");
  EXPECT_EQ(scr().At(24, 0).attr, 0x5A);
  // Unknown modes and a missing buffer do nothing.
  WriteString(4, 0, 0, text.data(), 3, 0x5A);
  WriteString(1, 0, 0, nullptr, 3, 0x5A);
  EXPECT_EQ(scr().At(0, 0).ch, 'B');
}

TEST_F(VideoTest, CallsGoThroughTheVector) {
  // A hook on 10h sees every wrapper call and can pass it on.
  std::vector<uint8_t> seen;
  VectorHook spy;
  spy = VectorHook(vm.machine(), 0x10, [&](Regs& r) {
    seen.push_back(r.ah());
    spy.Chain(r);
  });
  SetCursor(3, 4);
  WriteCharAttr('k', 0x07, 1);
  Teletype('m');
  EXPECT_EQ(seen, (std::vector<uint8_t>{0x02, 0x09, 0x0E}));
  EXPECT_EQ(Chars(3, 4, 1), "m");  // teletype wrote over 'k' at the cursor
}

TEST_F(VideoTest, UnknownFunctionLeavesRegisters) {
  Regs r;
  r.ax = 0x1A00;  // VGA display combination: not there
  r.bx = 0x1234;
  Intr(0x10, r);
  EXPECT_EQ(r.ax, 0x1A00);
  EXPECT_EQ(r.bx, 0x1234);
}

}  // namespace
}  // namespace pc::bios

/*
 * Checks the console functions, such as windowed writing, key reading and the line sink, against a
 * simulated PC. The calls name no machine, so they work on the one the fixture has just built.
 * Results are read back from two sides: the console's own functions count columns and rows from 1
 * inside the window, while the simulated screen counts rows and columns from 0 over the whole
 * page. The later tests also hook interrupt 10h, collect finished lines and run whole programs on
 * the machine.
 */
#include "pc/runtime/console.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pc/bios/bios.h"
#include "pc/sim/virtual_machine.h"

namespace pc::rt {
namespace {

// The machine is a member, so every test starts with a new screen, keyboard and console state.
// Chars takes row before column, the reverse of GotoXY and Window.
class ConsoleTest : public ::testing::Test {
 protected:
  bios::Screen& scr() { return vm.screen(); }
  std::string Chars(int row, int col, int len) { return scr().Text(row, col, len); }
  sim::VirtualMachine vm;
};

TEST_F(ConsoleTest, StartsFromTheScreen) {
  // The cell is written before the first console call, because the starting attribute is taken
  // from the screen. NormVideo below returns to this same value.
  scr().Put(0, 0, bios::Cell{' ', 0x1E});
  EXPECT_EQ(TextAttr(), 0x1E);  // the attribute under the cursor
  EXPECT_TRUE(DirectVideo());
  EXPECT_EQ(WindMin(), 0x0000);
  // Row in the high byte, column in the low byte, both from 0: 0x18 is row 24 and 0x4F is column
  // 79.
  EXPECT_EQ(WindMax(), 0x184F);
  TextColor(LightRed | Blink);
  TextBackground(Blue);
  // Light red 0x0C, blink 0x80 and blue as background 0x10 add up to 0x9C.
  EXPECT_EQ(TextAttr(), 0x9C);
  NormVideo();
  EXPECT_EQ(TextAttr(), 0x1E);
}

TEST_F(ConsoleTest, WindowGotoXYAndWhere) {
  Window(11, 6, 20, 8);
  EXPECT_EQ(WindMin(), 0x050A);
  EXPECT_EQ(WindMax(), 0x0713);
  EXPECT_EQ(WhereX(), 1);
  EXPECT_EQ(WhereY(), 1);
  EXPECT_EQ(bios::GetCursor().row, 5);
  EXPECT_EQ(bios::GetCursor().col, 10);
  GotoXY(10, 3);
  EXPECT_EQ(WhereX(), 10);
  EXPECT_EQ(WhereY(), 3);
  // The window is 10 columns by 3 rows, so these calls miss it by exactly one. The cursor must
  // stay at (10, 3) and not be clamped to an edge.
  GotoXY(11, 1);  // outside: ignored
  GotoXY(1, 4);
  GotoXY(0, 1);
  EXPECT_EQ(WhereX(), 10);
  EXPECT_EQ(WhereY(), 3);
  // Here the left edge lies right of the right edge; in the next call column 81 is off the screen.
  // Either way the old window stays.
  Window(30, 1, 20, 5);  // invalid: ignored
  Window(1, 1, 81, 25);
  EXPECT_EQ(WindMin(), 0x050A);
}

// Both ways of writing give the same screen.
class ConsoleWriteTest : public ConsoleTest, public ::testing::WithParamInterface<bool> {};

// Runs once with direct video and once through the BIOS. The window covers screen rows 5 to 7 and
// columns 10 to 14, and the dots around it reveal any write that strays outside.
TEST_P(ConsoleWriteTest, ControlsWrapAndScrollInsideTheWindow) {
  SetDirectVideo(GetParam());
  for (int r = 0; r < 25; ++r)
    for (int c = 0; c < 80; ++c) scr().Put(r, c, bios::Cell{'.', 0x07});
  Window(11, 6, 15, 8);  // 5 columns, 3 rows
  SetTextAttr(0x2F);
  Write("abcdefg");  // wraps after "abcde"
  EXPECT_EQ(Chars(5, 10, 5), "abcde");
  EXPECT_EQ(Chars(6, 10, 2), "fg");
  EXPECT_EQ(scr().At(5, 10).attr, 0x2F);
  EXPECT_EQ(WhereX(), 3);
  // Backspace moves without erasing: from column 3 to column 1, where X replaces f and g stays.
  Write("\b\bX");  // back over 'g' and 'f'
  EXPECT_EQ(Chars(6, 10, 2), "Xg");
  Write("\b\b\b\b");  // stops at the window's edge
  EXPECT_EQ(WhereX(), 1);
  Write("\n");  // down, column kept
  EXPECT_EQ(WhereY(), 3);
  Write("12\r3");
  EXPECT_EQ(Chars(7, 10, 2), "32");
  // The cursor is on the window's last row, so "abcde" is pushed out at the top, the other two
  // rows move up, and the new row is blank in the current attribute.
  WriteLn();  // below the window: it scrolls, the screen around it not
  EXPECT_EQ(Chars(5, 10, 5), "Xg...");
  EXPECT_EQ(Chars(6, 10, 5), "32...");
  EXPECT_EQ(Chars(7, 10, 5), "     ");
  EXPECT_EQ(scr().At(7, 10).attr, 0x2F);
  EXPECT_EQ(Chars(8, 10, 5), ".....");
  EXPECT_EQ(Chars(5, 9, 1), ".");
  EXPECT_EQ(WhereX(), 1);
  EXPECT_EQ(WhereY(), 3);
  uint64_t bells = scr().bells();
  Write('\a');
  EXPECT_EQ(scr().bells(), bells + 1);
  EXPECT_EQ(Chars(7, 10, 1), " ");
}

INSTANTIATE_TEST_SUITE_P(Console, ConsoleWriteTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Direct" : "ThroughBios"; });

TEST_F(ConsoleTest, ClrScrAndClrEol) {
  for (int r = 0; r < 25; ++r)
    for (int c = 0; c < 80; ++c) scr().Put(r, c, bios::Cell{'#', 0x07});
  Window(3, 3, 10, 5);
  SetTextAttr(0x1F);
  // This is screen row 3, column 5, so ClrEol blanks columns 5 to 9 and must stop before column
  // 10, outside the window.
  GotoXY(4, 2);
  ClrEol();
  EXPECT_EQ(Chars(3, 2, 8), "###     ");
  EXPECT_EQ(Chars(3, 10, 1), "#");
  EXPECT_EQ(scr().At(3, 9).attr, 0x1F);
  EXPECT_EQ(WhereX(), 4);
  ClrScr();
  for (int r = 2; r <= 4; ++r) EXPECT_EQ(Chars(r, 2, 8), "        ");
  EXPECT_EQ(Chars(1, 2, 8), "########");
  EXPECT_EQ(Chars(5, 2, 8), "########");
  EXPECT_EQ(WhereX(), 1);
  EXPECT_EQ(WhereY(), 1);
}

TEST_F(ConsoleTest, DirectVideoOffSendsEveryCharacterAndMoveThroughInt10) {
  struct Call {
    uint8_t ah;
    uint8_t al;
    uint16_t dx;
  };
  std::vector<Call> calls;
  // Declared before it is assigned, since the handler uses spy to pass each call on. Without Chain
  // the BIOS would not see the call and nothing would be drawn.
  VectorHook spy;
  spy = VectorHook(vm.machine(), 0x10, [&](Regs& r) {
    calls.push_back(Call{r.ah(), r.al(), r.dx});
    spy.Chain(r);
  });
  auto writes = [&] {
    std::string s;
    for (auto& c : calls)
      if (c.ah == 0x09) s.push_back(char(c.al));
    return s;
  };
  auto moves = [&] {
    std::vector<uint16_t> v;
    // Function 02h carries the new cursor position in DX, row in the high byte and column in the
    // low byte.
    for (auto& c : calls)
      if (c.ah == 0x02) v.push_back(c.dx);
    return v;
  };

  SetDirectVideo(false);
  GotoXY(79, 1);
  // Drops the cursor move made by GotoXY, so that only the calls from WriteLn are counted.
  calls.clear();
  WriteLn("ab");
  EXPECT_EQ(writes(), "ab");
  // b goes to column 80; after it the cursor wraps, then CR LF.
  EXPECT_EQ(moves(), (std::vector<uint16_t>{0x004F, 0x0200}));
  EXPECT_EQ(Chars(0, 78, 2), "ab");

  SetDirectVideo(true);
  calls.clear();
  Write("cd");
  EXPECT_EQ(writes(), "");
  EXPECT_EQ(moves(), (std::vector<uint16_t>{0x0202}));  // only the final cursor
  EXPECT_EQ(Chars(2, 0, 2), "cd");
}

TEST_F(ConsoleTest, ReadKeyGivesZeroThenScanForExtendedKeys) {
  EXPECT_FALSE(KeyPressed());
  // Three keys yield five results: 'a', then 0 and 0x44 for F10, then 0 and 0x48 for Up.
  vm.keyboard().PushText("a");
  vm.keyboard().PushScan(bios::scan::kF10);
  vm.keyboard().Push(bios::Key{0, bios::scan::kUp});
  EXPECT_TRUE(KeyPressed());
  EXPECT_EQ(ReadKey(), 'a');
  EXPECT_EQ(ReadKey(), 0);
  EXPECT_TRUE(KeyPressed());  // the scan code is still to come
  EXPECT_EQ(ReadKey(), 0x44);
  EXPECT_EQ(ReadKey(), 0);
  EXPECT_EQ(ReadKey(), 0x48);
  EXPECT_FALSE(KeyPressed());
}

TEST_F(ConsoleTest, CursorOnAndOff) {
  CursorOff();
  EXPECT_TRUE(scr().CursorHidden());
  CursorOn();
  EXPECT_EQ(scr().cursorStart(), 6);
  EXPECT_EQ(scr().cursorEnd(), 7);
  // Mode 7 has a different cursor shape, so CursorOn has to choose the lines by the current mode.
  bios::SetMode(7);
  CursorOff();
  CursorOn();
  EXPECT_EQ(scr().cursorStart(), 0x0B);
}

TEST_F(ConsoleTest, CompletedLinesReachTheSink) {
  std::vector<std::string> lines;
  SetConsoleLineSink(vm.machine(), [&](std::string_view l) { lines.emplace_back(l); });
  WriteLn("Usage: prog NAME");
  Write("second ");
  // A line may come from several writes. The backspace takes back the n, so "li" and "ne" join to
  // "line", and the carriage return leaves no character behind.
  Write("lin\bne\r\n");
  Write("unfinished");
  EXPECT_EQ(lines, (std::vector<std::string>{"Usage: prog NAME", "second line"}));
  // A screen drawn piece by piece is no line: positioning starts afresh.
  lines.clear();
  GotoXY(3, 4);
  Write("Score");
  GotoXY(3, 5);
  Write("Board");
  ClrScr();
  Write("cleared");
  GotoXY(1, 25);
  WriteLn("ERROR: Bad drop file");
  EXPECT_EQ(lines, (std::vector<std::string>{"ERROR: Bad drop file"}));
}

// Rows of a screen (a table in a box) are no messages: neither the sink nor
// the log gets them. Messages that are not blank reach the log as well.
TEST_F(ConsoleTest, ScreenRowsAreNoMessages) {
  std::vector<std::string> lines, log;
  SetConsoleLineSink(vm.machine(), [&](std::string_view l) { lines.emplace_back(l); });
  vm.machine().SetLogSink([&](std::string_view l) { log.emplace_back(l); });
  // Starts at -1 so the final check also fails if the program body never runs. The blank line
  // reaches the sink but is neither logged nor counted, which leaves 2.
  int shown = -1;
  vm.Run({}, [&] {
    WriteLn("ERROR: first");
    {
      ScreenRows rows;
      WriteLn(" Test Caller  12-21-26,  5:15 pm  14");
      {
        ScreenRows inner;
        WriteLn("nested row");
      }
      // The inner ScreenRows is gone, but the outer one must still hold this row back.
      WriteLn(" Second Caller");
    }
    WriteLn();
    WriteLn("Error opening GBANE.HSC");
    shown = MessagesShown();
  });
  EXPECT_EQ(lines, (std::vector<std::string>{"ERROR: first", "", "Error opening GBANE.HSC"}));
  EXPECT_EQ(log, (std::vector<std::string>{"ERROR: first", "Error opening GBANE.HSC"}));
  EXPECT_EQ(shown, 2);
}

TEST_F(ConsoleTest, EachProgramRunStartsTheUnitAfresh) {
  int code = vm.Run({}, [] {
    Window(5, 5, 10, 10);
    SetDirectVideo(false);
    SetTextAttr(0x4F);
    // Ends the program at once; Run returns the 3 as its exit code.
    Halt(3);
  });
  EXPECT_EQ(code, 3);
  scr().Put(4, 4, bios::Cell{' ', 0x17});  // under the cursor the first run left
  vm.Run({}, [] {
    EXPECT_EQ(WindMin(), 0x0000);
    EXPECT_EQ(WindMax(), 0x184F);
    EXPECT_TRUE(DirectVideo());
    EXPECT_EQ(TextAttr(), 0x17);
  });
}

}  // namespace
}  // namespace pc::rt

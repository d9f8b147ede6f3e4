// The remote console's video translator: golden ANSI traces of what the
// caller receives for each video BIOS call.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "doorkit/comm/remotecon.h"
#include "pc/bios/video.h"
#include "remotecon_fixture.h"

namespace door {
namespace {

namespace bios = pc::bios;
using testing::ConsolePc;
using testing::Visible;

// One case of a trace table. Only what the action makes the console send is compared, so an empty
// expected string demands that nothing at all reaches the caller.
struct TraceCase {
  const char* name;
  // Brings the console into the state the case starts from; what it sends
  // is not part of the trace.
  std::function<void()> prime;
  std::function<void()> action;
  std::string want;
};

void RunTraces(const std::vector<TraceCase>& cases) {
  for (const TraceCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets a fresh PC, so the colour and cursor one case leaves behind cannot change the
    // next case's trace.
    ConsolePc pc;
    std::string got;
    pc.Run([&] {
      // Cases that must begin before any colour was sent pass an empty function, and calling one
      // would throw.
      if (c.prime) c.prime();
      // Reading the output also empties it; the result is dropped so that the priming bytes do not
      // head the trace.
      pc.Sent();
      c.action();
      got = pc.Sent();
    });
    EXPECT_EQ(Visible(got), Visible(c.want));
  }
}

// The cursor at (row, col) with colour `attr` already sent.
std::function<void()> At(uint8_t row, uint8_t col, uint8_t attr = 0x07) {
  // Captured by value, because the returned function runs after this call's parameters are gone.
  return [=] {
    bios::SetCursor(0, 0);
    bios::WriteCharAttr(' ', attr, 0);
    // The move comes last, so a case starts with the caller's cursor exactly here and no step back
    // outstanding from the write above.
    bios::SetCursor(row, col);
  };
}

// Functions 09h and 0Ah leave the BIOS cursor in place while the caller's cursor advances. After a
// single character the correction waits for the next call; after a run, or a write in column 79,
// an absolute move follows at once. BIOS positions count from 0 and escape sequences from 1. The
// run of 200 from row 22, column 78 fills 2 cells there and 79 in row 23, which makes the 81
// characters expected; the caller's bottom-right cell is left out.
TEST(RemoteVideo, CharacterWrites) {
  RunTraces({
      {"X at column 79 of row 24: nothing", At(24, 79), [] { bios::WriteCharAttr('X', 0x07); }, ""},
      {"X at column 79 of row 23 (the caller's last cell): nothing", At(23, 79), [] { bios::WriteCharAttr('X', 0x07); },
       ""},
      {"X at column 79 of row 10: saved, sent, set back", At(10, 79), [] { bios::WriteCharAttr('X', 0x07); },
       "X\x1b[11;80H"},
      {"a run of three: saved and set back", At(5, 5), [] { bios::WriteCharAttr('-', 0x07, 3); }, "---\x1b[6;6H"},
      {"a run ending in the bottom-right cell loses that cell", At(23, 77), [] { bios::WriteCharAttr('=', 0x07, 3); },
       "==\x1b[24;78H"},
      {"a run past the caller's last cell stops before it", At(22, 78), [] { bios::WriteCharAttr('#', 0x07, 200); },
       std::string(81, '#') + "\x1b[23;79H"},
      {"1Bh written with 09h shows a dot", At(3, 3), [] { bios::WriteCharAttr(0x1B, 0x07); }, "."},
      {"each unsafe character is a dot, others go as they are", At(3, 3),
       [] {
         // The first seven codes come out as dots; 07h, DBh and 61h pass unchanged.
         for (uint8_t ch : {0x08, 0x09, 0x0A, 0x0C, 0x0D, 0x1B, 0x1D, 0x07, 0xDB, 0x61}) {
           bios::WriteCharAttr(ch, 0x07);
         }
       },
       // Each write leaves the caller's cursor ahead; the next one steps back.
       ".\x1b[D.\x1b[D.\x1b[D.\x1b[D.\x1b[D.\x1b[D.\x1b[D\x07\x1b[D\xDB\x1b[Da"},
      {"0Ah writes in attribute 7", At(3, 3, 0x1E), [] { bios::WriteChar('k'); }, "\x1b[0mk"},
      {"a write after a write steps back first", At(3, 3),
       [] {
         bios::WriteCharAttr('a', 0x07);
         // The BIOS cursor has not moved, so this overwrites the 'a'; the caller has to go back
         // one column first.
         bios::WriteCharAttr('b', 0x07);
       },
       "a\x1b[Db"},
  });
}

// Only what differs from the last colour is sent. Bold and blink are turned off by a reset, which
// also loses the colours, so those are sent again after it.
TEST(RemoteVideo, ColourSequences) {
  // Text as the console unit writes it: move, then write in place.
  auto put = [](uint8_t col, uint8_t attr) {
    // After a write in the previous column the caller's cursor is already here, so the move sends
    // nothing and the traces hold only colours and text.
    bios::SetCursor(0, col);
    bios::WriteCharAttr('x', attr);
  };
  RunTraces({
      {"the first colour starts from a reset", {}, [&] { put(0, 0x07); }, "\x1b[0mx"},
      {"first colour black on grey", {}, [&] { put(0, 0x70); }, "\x1b[0;30;47mx"},
      {"a run of changes",
       {},
       [&] {
         put(0, 0x07);  // reset
         put(1, 0x07);  // same: nothing
         put(2, 0x0F);  // bold on
         put(3, 0x1E);  // yellow on blue: fg and bg
         put(4, 0x9E);  // blink on: bold and blink again
         put(5, 0x1E);  // blink off: reset, then all that is on
         // BIOS and ANSI number red and blue the other way round: attribute 14h is foreground 4 on
         // background 1, sent as 31 and 44.
         put(6, 0x14);  // bold off: reset, red
         // Nothing is turned off here, so 41h needs no reset: foreground 1 becomes 34 and
         // background 4 becomes 41.
         put(7, 0x41);  // blue on red
       },
       "\x1b[0mx"
       "x"
       "\x1b[1mx"
       "\x1b[33;44mx"
       "\x1b[1;5mx"
       "\x1b[0;1;33;44mx"
       "\x1b[0;31;44mx"
       "\x1b[34;41mx"},
  });
}

// The translator picks a short sequence where one fits and otherwise an absolute move, which is
// one-based: row 12, column 40 goes out as 13;41. What counts is where the caller's cursor is,
// which after a write differs from the BIOS cursor.
TEST(RemoteVideo, CursorMoves) {
  auto from = [](uint8_t r, uint8_t c) { return At(r, c); };
  RunTraces({
      {"to where it is: nothing", from(5, 10), [] { bios::SetCursor(5, 10); }, ""},
      {"column 0 of the next row: CR LF", from(5, 10), [] { bios::SetCursor(6, 0); }, "\r\n"},
      // Not a bare LF: a BBS may turn every LF into CR LF.
      {"next row, same column: cursor down", from(5, 10), [] { bios::SetCursor(6, 10); }, "\x1b[B"},
      {"column 0 of the same row: CR", from(5, 10), [] { bios::SetCursor(5, 0); }, "\r"},
      {"one row up: ESC [A", from(5, 10), [] { bios::SetCursor(4, 10); }, "\x1b[A"},
      {"one column left: ESC [D", from(5, 10), [] { bios::SetCursor(5, 9); }, "\x1b[D"},
      {"anywhere else: ESC [row;colH", from(5, 10), [] { bios::SetCursor(12, 40); }, "\x1b[13;41H"},
      {"one right after a write (the caller is there already)", from(5, 10),
       [] {
         bios::WriteCharAttr('a', 0x07);
         bios::SetCursor(5, 11);
       },
       "a"},
      {"back onto the written cell after a write", from(5, 10),
       [] {
         bios::WriteCharAttr('a', 0x07);
         // For the BIOS this is no move at all, but the caller stands at column 11 and needs the
         // step left.
         bios::SetCursor(5, 10);
       },
       "a\x1b[D"},
      {"column 0 below the screen: CR LF", from(25, 5), [] { bios::SetCursor(25, 0); }, "\r\n"},
      {"the marker row: a second move to row 24 column 0 is a line feed", from(5, 10),
       [] {
         bios::SetCursor(24, 0);
         // An exception to the rule that a move to the current position sends nothing.
         bios::SetCursor(24, 0);
       },
       "\x1b[25;1H\n"},
  });
}

// A line count of 0 clears the window, given as top, left, bottom, right; other counts scroll it.
// A clear takes the background of the attribute passed, so a differing one is set before it and
// the old one restored after. Scrolling up uses line feeds on the bottom row, scrolling down
// inserts lines at the top. A partial window needs a scroll region: rows 5 to 15 become 6;16.
// Setting a region moves the terminal's cursor home, hence the absolute moves after each region
// change.
TEST(RemoteVideo, ClearsAndScrolls) {
  RunTraces({
      {"whole screen after a blue background: colour 7, clear, old colour", At(4, 4, 0x17),
       [] { bios::ScrollUp(0, 0x07, 0, 0, 24, 79); }, "\x1b[40m\x1b[2J\x1b[44m"},
      {"whole screen in black after grey on black: just the clear", At(4, 4, 0x0F),
       [] { bios::ScrollUp(0, 0x07, 0, 0, 23, 79); }, "\x1b[2J"},
      {"whole screen in blue: clear in blue, colour back", At(4, 4, 0x07),
       [] { bios::ScrollUp(0, 0x1F, 0, 0, 24, 79); }, "\x1b[44m\x1b[2J\x1b[40m"},
      {"blink counts as a background bit", At(4, 4, 0x87), [] { bios::ScrollUp(0, 0x07, 0, 0, 24, 79); },
       "\x1b[0m\x1b[2J\x1b[5m"},
      {"a window: spaces row by row, cursor set back", At(3, 4), [] { bios::ScrollUp(0, 0x07, 2, 10, 3, 12); },
       "\x1b[3;11H   \x1b[4;11H   \x1b[4;5H"},
      {"to the right edge: erase to end of line", At(3, 4), [] { bios::ScrollUp(0, 0x07, 5, 20, 5, 79); },
       "\x1b[6;21H\x1b[K\x1b[4;5H"},
      {"07h with AL 0 clears too; the banner row is not the caller's", At(3, 4),
       [] { bios::ScrollDown(0, 0x07, 23, 0, 24, 79); }, "\x1b[24;1H\x1b[K\x1b[4;5H"},
      {"scroll up with the cursor on the last row: line feeds, the column again", At(23, 5),
       [] { bios::ScrollUp(2, 0x07, 0, 0, 23, 79); }, "\n\n\x1b[24;6H"},
      {"scroll up with the cursor on the last row in column 0: line feeds", At(23, 0),
       [] { bios::ScrollUp(2, 0x07, 0, 0, 23, 79); }, "\n\n"},
      {"scroll up with the cursor higher: to the bottom and back", At(10, 5),
       [] { bios::ScrollUp(1, 0x07, 0, 0, 24, 79); }, "\x1b[24;1H\n\x1b[11;6H"},
      {"scroll up in a region", At(10, 5), [] { bios::ScrollUp(2, 0x07, 5, 0, 15, 79); },
       "\x1b[6;16r\x1b[16;1H\n\n\x1b[1;24r\x1b[11;6H"},
      {"scroll up in a region down to the last row, cursor there", At(23, 5),
       [] { bios::ScrollUp(1, 0x07, 5, 0, 23, 79); }, "\x1b[6;24r\x1b[24;1H\n\x1b[1;24r\x1b[24;6H"},
      {"scroll down in a region", At(10, 5), [] { bios::ScrollDown(1, 0x07, 5, 0, 15, 79); },
       "\x1b[6;16r\x1b[6;1H\x1b[L\x1b[1;24r\x1b[11;6H"},
      {"scroll down the whole screen", At(10, 5), [] { bios::ScrollDown(2, 0x07, 0, 0, 23, 79); },
       "\x1b[1;1H\x1b[L\x1b[L\x1b[11;6H"},
  });
}

TEST(RemoteVideo, TeletypeAndStrings) {
  RunTraces({
      {"teletype: characters as they are, the line feed at the end", At(5, 0),
       [] {
         // Teletype output advances the BIOS cursor along with the caller's, so no step back
         // follows.
         bios::Teletype('A');
         bios::Teletype('\r');
         bios::Teletype('\n');
       },
       "A\r\n"},
      {"teletype: a line feed off column 0 keeps the column", At(5, 3), [] { bios::Teletype('\n'); }, "\n\x1b[7;4H"},
      {"string mode 1 elsewhere: placed, coloured, written", At(0, 0),
       [] { bios::WriteString(1, 2, 3, "Hi", 2, 0x0F); }, "\x1b[3;4H\x1b[1mHi"},
      {"string mode 0: cursor kept", At(0, 0), [] { bios::WriteString(0, 2, 3, "Hi", 2, 0x07); },
       "\x1b[3;4HHi\x1b[1;1H"},
      {"string mode 3: a colour per cell", At(2, 3),
       [] {
         const uint8_t cells[] = {'a', 0x07, 'b', 0x0F, 0x1B, 0x0F};
         // The length counts cells, not bytes: three pairs of character and attribute. The colours
         // come from the data, so bold is sent once, before the 'b', and the last cell needs no
         // change.
         bios::WriteString(3, 2, 3, cells, 3, 0);
       },
       "a\x1b[1mb."},
      {"after a mode 1 string the next character follows directly", At(2, 3),
       [] {
         bios::WriteString(1, 2, 3, "ab", 2, 0x07);
         // Mode 1 leaves the BIOS cursor behind the string, at column 5, where the caller's
         // already is.
         bios::WriteCharAttr('c', 0x07);
       },
       "abc"},
  });
}

TEST(RemoteVideo, ModeQueryAnswersThree) {
  ConsolePc pc;
  pc.Run([&] {
    bios::SetMode(bios::kModeMonochrome);
    // The emulated screen really is in the monochrome mode; only the query through the BIOS call
    // reports mode 3.
    EXPECT_EQ(pc.vm.screen().mode(), bios::kModeMonochrome);
    EXPECT_EQ(bios::GetMode().mode, 3);
    EXPECT_EQ(bios::GetMode().columns, 80);
  });
}

// A video BIOS that carries out a teletype line feed on the last row by
// calling interrupt 10h again for the scroll, as real ones do.
TEST(RemoteVideo, NestedScrollSendsThePendingLineFeedOnce) {
  // Row 24 takes the nested path in the hook below and row 10 the ordinary one; both must give the
  // same trace.
  for (uint8_t row : {24, 10}) {
    SCOPED_TRACE(row);
    ConsolePc pc;
    pc::VectorHook nestingBios(pc.vm.machine(), 0x10, [&](pc::Regs& r) {
      if (r.ah() == 0x0E && r.al() == 0x0A && pc.vm.screen().cursorRow() == 24) {
        // The nested scroll does the whole job, so the teletype call is not chained. Seen by
        // itself this scroll would also be sent as a line feed, giving the caller two.
        bios::ScrollUp(1, 0x07, 0, 0, 24, 79);
        return;
      }
      nestingBios.Chain(r);
    });
    std::string got;
    pc.Run([&] {
      // Column 0, because a line feed elsewhere is followed by a move that restores the column.
      bios::SetCursor(row, 0);
      pc.Sent();
      bios::Teletype('\n');
      got = pc.Sent();
    });
    EXPECT_EQ(Visible(got), "\\n");
  }
}

}  // namespace
}  // namespace door

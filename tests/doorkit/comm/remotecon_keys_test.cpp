// The remote console's keyboard merger: the caller's bytes as keys of the
// keyboard service, escape and 0-prefixed sequences decoded on the tick
// windows, the local keyboard first.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "doorkit/comm/callerkeys.h"
#include "doorkit/comm/remotecon.h"
#include "pc/bios/keyboard.h"
#include "remotecon_fixture.h"

namespace door {
namespace {

using pc::sim::Ticks;
using testing::ConsolePc;

// One conversation with the caller: what is sent and when, and the key words that must come out in
// that order.
struct KeyCase {
  const char* name;
  // Bytes the caller sends, at BIOS ticks after the start.
  std::vector<std::pair<int, std::string>> script;
  // What successive reads (function 00h) return: scan code << 8 | ASCII.
  std::vector<uint16_t> keys;
};

// A std::string, so that + joins it to the rest of a sequence. Written inside one literal, a
// following hex digit such as B would be read as part of the \x escape.
const std::string kEsc = "\x1b";

TEST(RemoteKeyboard, CallerBytesBecomeKeys) {
  // Gaps in the scripts decide between a sequence and single keys. After ESC, "[B" one tick later
  // still makes Down (5000h), but ten ticks later the three bytes come out as 011Bh, 1A5Bh and
  // 3042h. DEL followed by H works alike: two ticks apart they are Up, seven apart they are Del
  // and H. Strings holding a 0 byte are given their length, since a plain literal would end there.
  const KeyCase cases[] = {
      {"ESC [ B at once is Down", {{0, kEsc + "[B"}}, {0x5000}},
      {"ESC then [ B a tick later is Down", {{0, kEsc}, {1, "[B"}}, {0x5000}},
      {"ESC O A is Up too", {{0, kEsc + "OA"}}, {0x4800}},
      {"ESC and a letter: ESC, then the letter as typed", {{0, kEsc + "xA"}}, {0x011B, 0x2D78, 0x1E41}},
      {"an unknown CSI goes whole: nothing of ESC [ 2 J, then q", {{0, kEsc + "[2Jq"}}, {0x1071}},
      {"VT220 PgDn and xterm End", {{0, kEsc + "[6~"}, {20, kEsc + "[F"}}, {0x5100, 0x4F00}},
      {"ESC [ with B too late: ESC, [, B", {{0, kEsc}, {1, "["}, {14, "B"}}, {0x011B, 0x1A5B, 0x3042}},
      {"lone ESC, the rest long after", {{0, kEsc}, {10, "[B"}}, {0x011B, 0x1A5B, 0x3042}},
      {"a control byte breaks a sequence and is kept", {{0, kEsc + "[1\x0b"}}, {0x250B}},
      {"ESC ESC [ A: ESC, then Up", {{0, kEsc + kEsc + "[A"}}, {0x011B, 0x4800}},
      {"p is F10 and M Shift-F10 (the later position wins)", {{0, kEsc + "[p"}, {20, kEsc + "[M"}}, {0x4400, 0x5D00}},
      {"P is F1, R Shift-F1, L Ctrl-Home, K End, H Home",
       {{0, kEsc + "[P"}, {20, kEsc + "[R"}, {40, kEsc + "[L"}, {60, kEsc + "[K"}, {80, kEsc + "[H"}},
       {0x3B00, 0x5400, 0x7700, 0x4F00, 0x4700}},
      {"0 then 48h is Up", {{0, std::string("\0\x48", 2)}}, {0x4800}},
      {"0 then A: AL 0, AH 0, the A lost", {{0, std::string("\0AB", 3)}}, {0x0000, 0x3042}},
      {"0 then an accepted scan code (F1, Ctrl-PgUp)",
       {{0, std::string("\0;", 2)}, {20, std::string("\0\x84", 2)}},
       {0x3B00, 0x8400}},
      {"0 then 75h (not accepted) is dropped", {{0, std::string("\0\x75", 2)}}, {0x0000}},
      {"DEL then H within 4 ticks is Up", {{0, "\x7f"}, {2, "H"}}, {0x4800}},
      {"DEL alone is Del", {{0, "\x7f"}}, {0x5300}},
      {"DEL then H after 4 ticks: Del, then H", {{0, "\x7f"}, {7, "H"}}, {0x5300, 0x2348}},
      {"Ctrl-C comes as 0Bh with scan 25h, Ctrl-P as a blank", {{0, "\x03\x10"}}, {0x250B, 0x3920}},
      {"plain characters with their key's scan code", {{0, "a\r "}}, {0x1E61, 0x1C0D, 0x3920}},
  };
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A new machine for each case, so no byte or half-read sequence carries over to the next.
    ConsolePc pc;
    pc.Run([&] {
      const uint64_t t0 = pc.Now();
      // The whole script is scheduled before the first read; virtual time then passes inside the
      // reads, and the merger meets the gaps as written.
      for (const auto& [tick, bytes] : c.script) pc.line.SendAt(t0 + Ticks(tick), bytes);
      // Swallowed bytes show in the order of the reads: after ESC [ 2 J the first key returned has
      // to be the q, 1071h.
      for (uint16_t want : c.keys) EXPECT_EQ(pc::bios::ReadKey().word(), want);
    });
  }
}

TEST(RemoteKeyboard, LoneEscapeReturnsAfterTheShortWait) {
  ConsolePc pc;
  pc.Run([&] {
    const uint64_t t0 = pc.Now();
    pc.line.SendAt(t0, kEsc);
    EXPECT_EQ(pc::bios::ReadKey().word(), 0x011B);
    const uint64_t waited = pc.Now() - t0;
    // Ticks are counted whole while t0 may lie anywhere inside one, so the wait may differ from
    // kEscapeTicks by a tick either way.
    EXPECT_GE(waited, Ticks(kEscapeTicks - 1));
    EXPECT_LE(waited, Ticks(kEscapeTicks + 1));
  });
}

TEST(RemoteKeyboard, EnhancedFunctionsActAsStandardOnes) {
  ConsolePc pc;
  pc.Run([&] {
    pc.line.Send(kEsc + "[A");
    // A poll decodes the sequence: it shows the key the read gives.
    auto peek = pc::bios::PeekKey(/*enhanced=*/true);
    // Leaves the body here if there is no key, before the empty optional is used.
    ASSERT_TRUE(peek.has_value());
    EXPECT_EQ(peek->word(), 0x4800);
    // The peek did not take the key, and the enhanced read returns the same word as function 00h,
    // with AL zero.
    EXPECT_EQ(pc::bios::ReadKey(/*enhanced=*/true).word(), 0x4800);
  });
}

TEST(RemoteKeyboard, LocalKeyHasPriority) {
  ConsolePc pc;
  pc.Run([&] {
    pc.line.Send("R");
    pc.vm.keyboard().Push(pc::bios::Key{'L', 0x26});
    // Gives both keys time to be waiting. The caller's R was sent first, yet the local L must be
    // read first.
    pc::M().IdleUntil(pc.Now() + Ticks(1));
    EXPECT_EQ(pc::bios::ReadKey().word(), 0x264C);
    EXPECT_EQ(pc::bios::ReadKey().word(), 0x1352);
  });
}

TEST(RemoteKeyboard, PeekShowsTheCallerByteWithoutTakingIt) {
  ConsolePc pc;
  pc.Run([&] {
    EXPECT_FALSE(pc::bios::PeekKey().has_value());
    pc.line.Send("\x7f");
    pc::M().IdleUntil(pc.Now() + Ticks(1));
    auto k = pc::bios::PeekKey();
    ASSERT_TRUE(k.has_value());
    // The peek shows the translated key, Del as 5300h, and not the raw byte 7Fh.
    EXPECT_EQ(k->word(), 0x5300);
    EXPECT_EQ(pc::bios::PeekKey()->word(), 0x5300);  // still there
    EXPECT_EQ(pc::bios::ReadKey().word(), 0x5300);

    pc.line.Send("\x03");
    pc::M().IdleUntil(pc.Now() + Ticks(1));
    EXPECT_EQ(pc::bios::PeekKey()->word(), 0x250B);
    EXPECT_EQ(pc::bios::ReadKey().word(), 0x250B);

    // A byte still in the UART's FIFO (before its time-out) is the one shown.
    pc.line.Send("x");
    EXPECT_EQ(pc::bios::PeekKey()->word(), 0x2D78);
    EXPECT_EQ(pc::bios::ReadKey().word(), 0x2D78);

    // Bytes read ahead behind an ESC count as waiting keys.
    pc.line.Send(kEsc + "[");
    // The read takes the [ off the line while waiting for a sequence, gives up and returns ESC
    // alone. The [ must then be kept for later calls.
    EXPECT_EQ(pc::bios::ReadKey().word(), 0x011B);
    ASSERT_TRUE(pc::bios::PeekKey().has_value());
    EXPECT_EQ(pc::bios::PeekKey()->word(), 0x1A5B);
    EXPECT_EQ(pc::bios::ReadKey().word(), 0x1A5B);

    // A control sequence of no key is no key waiting.
    pc.line.Send(kEsc + "[24;80R");
    pc::M().IdleUntil(pc.Now() + Ticks(1));
    EXPECT_FALSE(pc::bios::PeekKey().has_value());

    // With no caller byte the local keyboard answers.
    pc.vm.keyboard().Push(pc::bios::Key{'q', 0x10});
    pc::M().IdleUntil(pc.Now() + Ticks(1));
    EXPECT_EQ(pc::bios::PeekKey()->word(), 0x1071);
  });
}

TEST(RemoteKeyboard, ShiftStateGoesOnOtherFunctionsStop) {
  ConsolePc pc;
  // Set on the machine's own keyboard before the console goes in, so reading 03h later shows that
  // the shift query is passed on.
  pc.vm.bios().keyboard().SetShiftFlags(0x03);
  pc.Run([&] {
    EXPECT_EQ(pc::bios::ShiftFlags(), 0x03);
    pc::Regs r;
    // Function 05h asks the BIOS to store the key in CX, here an a, in its buffer. The empty
    // buffer checked below shows that the request stopped at the console's hook.
    r.ax = 0x0500;
    r.cx = 0x1E61;
    pc::Intr(0x16, r);
    EXPECT_EQ(r.ax, 0x0500);
    EXPECT_EQ(pc.vm.bios().keyboard().Count(), 0u);
  });
}

}  // namespace
}  // namespace door

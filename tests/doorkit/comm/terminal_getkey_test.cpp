// GetKey: the sources it merges, key folding and mapping, the waits and
// their exits, the mouse pointer, and the puzzle game's plain form.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "doorkit/comm/callerkeys.h"
#include "terminal_fixture.h"

namespace door {
namespace {

using pc::sim::Millis;
using pc::sim::Seconds;
using pc::sim::Ticks;
using testing::Mode;
using testing::ProfileScope;
using testing::TerminalPc;

constexpr uint16_t kLeft = pc::bios::kLeftButton, kRight = pc::bios::kRightButton;

// What a case puts before GetKey: local keys, caller bytes, a mouse press
// (0-based cell) at 1 s, and hot regions.
struct Input {
  std::vector<pc::bios::Key> keys;
  std::string caller;
  uint16_t buttons = 0;
  int col = 0, row = 0;
  bool regions = false;
};

struct KeyResult {
  std::vector<uint8_t> keys;
  bool fromMouse = false;
  MouseClick click;
};

pc::bios::Key Ascii(char c) { return pc::bios::Key{uint8_t(c), 0}; }
pc::bios::Key Scan(uint8_t s) { return pc::bios::Key{0, s}; }

Input Keys(std::vector<pc::bios::Key> keys, std::string caller = {}) {
  Input in;
  in.keys = std::move(keys);
  in.caller = std::move(caller);
  return in;
}
Input Caller(std::string caller) { return Keys({}, std::move(caller)); }
Input Click(uint16_t buttons, int col, int row) {
  Input in;
  in.buttons = buttons;
  in.col = col;
  in.row = row;
  return in;
}
Input WithRegions(Input in) {
  in.regions = true;
  return in;
}

// Regions of the case: code 5 (key "N") over rows 3-4, columns 10-20, and
// code 'Q' (key ESC) over row 10.
void AddRegions(HotRegionList& list) {
  ClearHotRegions(list);
  AddHotRegionRect(list, 5, 3, 10, 4, 20, "N", "New");
  AddHotRegionRect(list, 'Q', 10, 1, 10, 80, "\x1b", "Quit");
  AddHotRegionRect(list, 7, 12, 1, 12, 80, "", "No key");
}

KeyResult ReadKeys(const Input& in, Mode mode, size_t count) {
  TerminalPc pc;
  pc.vm.mouse().SetPresent(true);
  for (const auto& k : in.keys) pc.vm.keyboard().Push(k);
  if (!in.caller.empty()) pc.line.SendAt(0, in.caller);
  if (in.buttons) {
    pc.vm.At(Seconds(1), [&] { pc.vm.mouse().Report(in.buttons, in.col, in.row); });
    pc.vm.At(Seconds(2), [&] { pc.vm.mouse().Report(0, in.col, in.row); });
  }
  KeyResult r;
  HotRegionList list;
  EXPECT_EQ(pc.Run(mode,
                   [&] {
                     if (in.regions) {
                       AddRegions(list);
                       SetHotRegionList(&list);
                     }
                     DelayTicks(2);  // everything scripted at 0 has arrived
                     for (size_t i = 0; i < count; ++i) r.keys.push_back(GetKey());
                     r.fromMouse = KeyCameFromMouse();
                     r.click = LastKeyClick();
                   }),
            0);
  return r;
}

TEST(GetKey, FoldsUpperCasesAndMapsHotRegions) {
  struct Case {
    const char* name;
    Input in;
    Mode mode;
    std::vector<uint8_t> keys;
    bool fromMouse;
  };
  const Case cases[] = {
      {"F10", Keys({Scan(0x44)}), Mode::kLocal, {0xC4}, false},
      {"Up arrow", Keys({Scan(0x48)}), Mode::kLocal, {0xC8}, false},
      {"lower-case letter", Keys({Ascii('a')}), Mode::kLocal, {'A'}, false},
      {"digits and signs stay", Keys({Ascii('7'), Ascii('{')}), Mode::kLocal, {'7', '{'}, false},
      {"caller letter", Caller("z"), Mode::kRip, {'Z'}, false},
      {"caller 0 is an extended-key prefix", Caller(std::string("\0;", 2)), Mode::kRip, {0xBB}, false},
      {"caller arrow as the local keyboard gives it", Caller("\x1b[A"), Mode::kRip, {0xC8}, false},
      {"caller VT220 PgDn, xterm End, SyncTERM PgUp",
       Caller("\x1b[6~\x1b[F\x1b[V"),
       Mode::kRip,
       {0xD1, 0xCF, 0xC9},
       false},
      {"caller lone ESC", Caller("\x1b"), Mode::kRip, {27}, false},
      // The Quit button's ESC and at once a click on position 1.
      {"caller ESC then a mouse report: every byte of it",
       Caller("\x1b\x0b"
              "0"),
       Mode::kRip,
       {27, 11, '0'},
       false},
      {"caller control sequence of no key is dropped whole", Caller("\x1b[?1;2cy"), Mode::kRip, {'Y'}, false},
      {"local key before the caller's", Keys({Ascii('x')}, "y"), Mode::kText, {'X', 'Y'}, false},
      {"click in a region gives its key", WithRegions(Click(kLeft, 11, 2)), Mode::kLocal, {'N'}, false},
      {"right click in a region too", WithRegions(Click(kRight, 19, 3)), Mode::kLocal, {'N'}, false},
      {"click outside every region", WithRegions(Click(kLeft, 40, 20)), Mode::kLocal, {0}, true},
      {"click in a region without key text keeps its code", WithRegions(Click(kLeft, 5, 11)), Mode::kLocal, {7}, true},
      {"typed key equal to a region code", WithRegions(Keys({Ascii('\x05')})), Mode::kLocal, {'N'}, false},
      {"upper-cased key equal to a region code", WithRegions(Keys({Ascii('q')})), Mode::kLocal, {27}, false},
      {"extended key is no region code", WithRegions(Keys({Scan(0x44)})), Mode::kLocal, {0xC4}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KeyResult r = ReadKeys(c.in, c.mode, c.keys.size());
    EXPECT_EQ(r.keys, c.keys);
    EXPECT_EQ(r.fromMouse, c.fromMouse);
    if (c.in.buttons) {
      EXPECT_EQ(r.click.column, c.in.col + 1);
      EXPECT_EQ(r.click.row, c.in.row + 1);
      EXPECT_EQ(r.click.button, c.in.buttons == kRight ? 2 : 1);
    }
  }
}

TEST(GetKey, PuzzleFormReturnsReadAnyKeyAsItIs) {
  ProfileScope puzzle(PuzzleDoorProfile());
  struct Case {
    const char* name;
    Input in;
    Mode mode;
    std::vector<uint8_t> keys;
  };
  const Case cases[] = {
      {"F10 as 0 and its scan code", Keys({Scan(0x44)}), Mode::kLocal, {0, 0x44}},
      {"letters as typed", Keys({Ascii('a')}), Mode::kLocal, {'a'}},
      {"caller 0 as it is", Caller(std::string("\0;", 2)), Mode::kRip, {0, ';'}},
      {"caller arrow as 0 and its scan code",
       Caller("\x1b[A"
              "a"),
       Mode::kRip,
       {0, 0x48, 'a'}},
      {"no hot-region mapping", WithRegions(Keys({Ascii('\x05')})), Mode::kLocal, {5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ReadKeys(c.in, c.mode, c.keys.size()).keys, c.keys);
  }
}

TEST(GetKey, PuzzleFormIgnoresTheMouse) {
  ProfileScope puzzle(PuzzleDoorProfile());
  TerminalPc pc;
  pc.vm.mouse().SetPresent(true);
  pc.vm.At(Seconds(1), [&] { pc.vm.mouse().Report(kLeft, 5, 5); });
  pc.vm.At(Seconds(3), [&] { pc.vm.keyboard().PushText("k"); });
  uint8_t key = 0;
  uint64_t took = 0;
  pc.Run(Mode::kLocal, [&] {
    SetLocalMouseEnabled(true);
    uint64_t t0 = pc.Now();
    key = GetKey();
    took = pc.Now() - t0;
  });
  EXPECT_EQ(key, 'k');
  EXPECT_GE(took, Seconds(3) - Ticks(1));
  EXPECT_EQ(pc.vm.mouse().showCount(), -1);  // never shown
}

// How long GetKey waited for nothing, and what it returned.
struct Wait {
  uint8_t key = 0;
  uint64_t took = 0;
};

Wait WaitForNothing(uint8_t inactivityMinutes, int32_t timeLimitSeconds) {
  TerminalPc pc;
  Wait w;
  EXPECT_EQ(pc.Run(
                Mode::kLocal,
                [&] {
                  uint64_t t0 = pc.Now();
                  w.key = GetKey();
                  w.took = pc.Now() - t0;
                },
                [&](CallInfoRecord& ci) {
                  ci.inactivityMinutes = inactivityMinutes;
                  ci.unlimitedTime = false;
                  CallTimeLimit().Start(timeLimitSeconds);
                }),
            0);
  return w;
}

TEST(GetKey, InactivityAndTimeLimitEndTheWaitWithEsc) {
  struct Case {
    const char* name;
    uint8_t minutes;
    int32_t limitSeconds;
    uint64_t after;  // the wait ends within a tick after this
  };
  const Case cases[] = {
      // 0 switches the inactivity time-out off: only the time limit ends it.
      {"limit 0 waits for the time limit", 0, 20 * 60, Seconds(20 * 60)},
      {"5 minutes: 5 x 60 x 18 ticks", 5, 20 * 60, Ticks(5400)},
      // 61 x 60 x 18 = 65880 ticks, kept in 16 bits: 344.
      {"61 minutes wraps in 16 bits", 61, 20 * 60, Ticks(344)},
      {"time limit before inactivity", 5, 60, Seconds(60)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Wait w = WaitForNothing(c.minutes, c.limitSeconds);
    EXPECT_EQ(w.key, kKeyEsc);
    EXPECT_GE(w.took, c.after - Ticks(1));
    EXPECT_LE(w.took, c.after + Seconds(1));
  }
}

TEST(GetKey, ShowsTheLocalMouseWhileWaitingAndHidesItAfter) {
  for (bool enabled : {true, false}) {
    SCOPED_TRACE(enabled);
    TerminalPc pc;
    pc.vm.mouse().SetPresent(true);
    bool visibleDuring = false;
    pc.vm.At(Seconds(1), [&] { pc.vm.mouse().Report(0, 3, 3); });  // moved: no longer held back
    pc.vm.At(Seconds(2), [&] { visibleDuring = pc.vm.mouse().PointerVisible(); });
    pc.vm.At(Seconds(3), [&] { pc.vm.keyboard().PushText("k"); });
    uint8_t key = 0;
    bool visibleAfter = true;
    pc.Run(Mode::kLocal, [&] {
      SetLocalMouseEnabled(enabled);
      key = GetKey();
      visibleAfter = pc.vm.mouse().PointerVisible();
    });
    EXPECT_EQ(key, 'K');
    EXPECT_EQ(visibleDuring, enabled);
    EXPECT_FALSE(visibleAfter);
  }
}

TEST(GetKey, RefreshesTheTimeLeftWhileWaiting) {
  TerminalPc pc;
  uint8_t key = 0;
  pc.Run(
      Mode::kRip,
      [&] {
        CallTimeLimit().Place(10, 10, 80, 20);
        key = GetKey();
        ComDrainOutput();
      },
      [](CallInfoRecord& ci) {
        ci.inactivityMinutes = 0;
        ci.unlimitedTime = false;
        CallTimeLimit().Start(150);
      });
  EXPECT_EQ(key, kKeyEsc);
  const std::string& got = pc.line.received();
  // Drawn at the start, then redrawn in the wait as the value changes.
  for (const char* shown : {"<>3 min", "<>2 min", "<>1 min", "<>45 sec", "<>15 sec"})
    EXPECT_NE(got.find(shown), std::string::npos) << shown;
}

TEST(GetKey, DecodesTheCallersSequencesUnderTheHostToo) {
  TerminalPc pc;
  std::vector<uint8_t> keys;
  pc.Run(Mode::kHostRip, [&] {
    for (char c : std::string("\x1bOH\x1b[4~q")) pc.host->input.push_back(uint8_t(c));
    for (int i = 0; i < 3; ++i) keys.push_back(GetKey());
  });
  EXPECT_EQ(keys, (std::vector<uint8_t>{0xC7, 0xCF, 'Q'}));
}

TEST(GetKey, LoneCallerEscapeComesAfterTheShortWait) {
  TerminalPc pc;
  uint8_t key = 0;
  uint64_t took = 0;
  pc.Run(Mode::kRip, [&] {
    pc.line.Send("\x1b");
    const uint64_t t0 = pc.Now();
    key = GetKey();
    took = pc.Now() - t0;
  });
  EXPECT_EQ(key, kKeyEsc);
  EXPECT_LE(took, Ticks(kEscapeTicks + 1));
}

TEST(ReadAnyKey, LocalKeyThenCallerByteThenEscWithoutWaiting) {
  TerminalPc pc;
  pc.vm.keyboard().PushScan(0x3B);
  pc.line.SendAt(0, "c");
  std::vector<uint8_t> got;
  uint64_t took = 0;
  pc.Run(Mode::kText, [&] {
    DelayTicks(2);
    uint64_t t0 = pc.Now();
    for (int i = 0; i < 4; ++i) got.push_back(ReadAnyKey());
    took = pc.Now() - t0;
  });
  EXPECT_EQ(got, (std::vector<uint8_t>{0, 0x3B, 'c', kKeyEsc}));
  EXPECT_LT(took, Ticks(1));
}

}  // namespace
}  // namespace door

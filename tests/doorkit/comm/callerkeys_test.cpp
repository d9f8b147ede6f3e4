// The caller's escape sequences as keys: what today's terminals send for a
// key, the BBS era's forms, sequences of no key and unfinished ones.
#include "doorkit/comm/callerkeys.h"

#include <gtest/gtest.h>

#include <string>

namespace door {
namespace {

constexpr uint8_t kUp = 0x48, kDown = 0x50, kLeft = 0x4B, kRight = 0x4D, kHome = 0x47, kEnd = 0x4F, kPgUp = 0x49,
                  kPgDn = 0x51, kIns = 0x52, kDel = 0x53;

TEST(CallerKeySequences, TerminalsKeysBecomeThePcKeys) {
  struct Case {
    const char* terminal;
    std::string bytes;  // after ESC
    uint8_t scan;
  };
  const Case cases[] = {
      // Cursor keys, normal and application mode.
      {"ANSI up", "[A", kUp},
      {"ANSI down", "[B", kDown},
      {"ANSI right", "[C", kRight},
      {"ANSI left", "[D", kLeft},
      {"VT100 application up", "OA", kUp},
      {"VT100 application left", "OD", kLeft},
      // VT220 editing keypad.
      {"VT220 Home", "[1~", kHome},
      {"VT220 Insert", "[2~", kIns},
      {"VT220 Delete", "[3~", kDel},
      {"VT220 End", "[4~", kEnd},
      {"VT220 PgUp", "[5~", kPgUp},
      {"VT220 PgDn", "[6~", kPgDn},
      {"rxvt Home", "[7~", kHome},
      {"rxvt End", "[8~", kEnd},
      // xterm.
      {"xterm Home", "[H", kHome},
      {"xterm End", "[F", kEnd},
      {"xterm application Home", "OH", kHome},
      {"xterm application End", "OF", kEnd},
      // SyncTERM and other ANSI-BBS terminals.
      {"ANSI-BBS End", "[K", kEnd},
      {"ANSI-BBS PgUp", "[V", kPgUp},
      {"ANSI-BBS PgDn", "[U", kPgDn},
      {"ANSI-BBS Insert", "[@", kIns},
      // Function keys.
      {"VT100 F1", "OP", 0x3B},
      {"VT100 F2", "OQ", 0x3C},
      {"VT100 F3", "OR", 0x3D},
      {"VT100 F4", "OS", 0x3E},
      {"VT220 F5", "[15~", 0x3F},
      {"VT220 F6", "[17~", 0x40},
      {"VT220 F10", "[21~", 0x44},
      {"Linux console F1", "[[A", 0x3B},
      {"Linux console F5", "[[E", 0x3F},
      // Numeric parameters: xterm's modifiers (1 + Shift 1, Alt 2, Ctrl 4).
      {"xterm Shift-F1", "[1;2P", 0x54},
      {"xterm Shift-F3", "[1;2R", 0x56},
      {"xterm Ctrl-F5", "[15;5~", 0x62},
      {"xterm Alt-F10", "[21;3~", 0x71},
      {"old xterm Shift-F2", "O2Q", 0x55},
      {"xterm Ctrl-Right", "[1;5C", 0x74},
      {"xterm Ctrl-Left", "[1;5D", 0x73},
      {"xterm Ctrl-Home", "[1;5H", 0x77},
      {"VT220 Ctrl-PgDn", "[6;5~", 0x76},
      {"Shift-Up is Up", "[1;2A", kUp},
      {"Alt-Delete is Delete", "[3;3~", kDel},
      {"xterm Shift-Tab", "[Z", 0x0F},
      // The BBS era's final characters (the later of two equal ones wins).
      {"era F3", "[w", 0x3D},
      {"era F10", "[p", 0x44},
      {"era Shift-F1", "[R", 0x54},
      {"era Shift-F10", "[M", 0x5D},
      {"era Ctrl-Home", "[L", 0x77},
      {"era F5 after SS3", "Ot", 0x3F},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.terminal);
    const std::string bytes = "\x1b" + c.bytes;
    const KeySequence m = MatchKeySequence(bytes);
    ASSERT_EQ(m.kind, KeySequence::kKey);
    EXPECT_EQ(m.key.ascii, 0);
    EXPECT_EQ(m.key.scan, c.scan);
    EXPECT_EQ(m.length, bytes.size());
    // One byte short, it is still on its way.
    EXPECT_EQ(MatchKeySequence(bytes.substr(0, bytes.size() - 1)).kind, KeySequence::kIncomplete);
  }
}

TEST(CallerKeySequences, ControlSequencesOfNoKeyAreTakenWhole) {
  struct Case {
    const char* name;
    std::string bytes;  // after ESC
    size_t length;      // dropped, ESC included
  };
  const Case cases[] = {
      {"cursor position report", "[24;80R", 8},
      {"device attributes answer", "[?1;2c", 7},
      {"unknown tilde number", "[99~", 5},
      {"SS3 with a final of no key", "Oz", 3},
      {"intermediate byte", "[1 q", 5},
      {"three parameters", "[1;2;3A", 8},
      {"CSI and a number before a letter not a modifier", "[2A", 4},
      {"Linux console form past F5", "[[Z", 4},
      // A byte no sequence holds ends it: what came before goes, it stays.
      {"broken by a control byte", "[12\x0b", 4},
      {"broken by ESC", "O\x1b", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const KeySequence m = MatchKeySequence("\x1b" + c.bytes);
    EXPECT_EQ(m.kind, KeySequence::kNoKey);
    EXPECT_EQ(m.length, c.length);
  }
  // Parameters that never end are dropped once nobody's key can be that long.
  EXPECT_EQ(MatchKeySequence("\x1b[" + std::string(kMaxSequence, '1')).kind, KeySequence::kNoKey);
  EXPECT_EQ(MatchKeySequence("\x1b[" + std::string(10, '1')).kind, KeySequence::kIncomplete);
}

TEST(CallerKeySequences, OnlyCsiAndSs3StartASequence) {
  EXPECT_EQ(MatchKeySequence("\x1b").kind, KeySequence::kIncomplete);
  // ESC and a letter (the era's "ESC x A" too), ESC and a RIPscrip mouse
  // report's Ctrl-K or Ctrl-J, ESC ESC: the Esc key alone, the next byte
  // not taken.
  for (const char* s : {"\x1bx", "\x1b\x0b", "\x1b\x0a", "\x1b\x1b", "\x1bY"}) {
    SCOPED_TRACE(s + 1);
    const KeySequence m = MatchKeySequence(s);
    EXPECT_EQ(m.kind, KeySequence::kPlainEsc);
    EXPECT_EQ(m.length, 1u);
    EXPECT_EQ(m.key.ascii, 0x1B);
  }
}

}  // namespace
}  // namespace door

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pc/host/terminal/keys.h"

namespace pc::host {
namespace {

using bios::Key;

std::vector<Key> Keys(const std::vector<TermEvent>& events) {
  std::vector<Key> keys;
  for (const TermEvent& e : events)
    if (e.kind == TermEvent::kKey) keys.push_back(e.key);
  return keys;
}

// Feeds the bytes, then lets the ESC wait run out.
std::vector<Key> Decode(const std::string& bytes) {
  KeyDecoder d;
  std::vector<Key> keys = Keys(d.Feed(bytes));
  for (Key k : Keys(d.Flush())) keys.push_back(k);
  return keys;
}

struct KeyCase {
  const char* what;
  std::string bytes;
  Key key;
};

TEST(TerminalKeys, EachKeyGivesItsPcPair) {
  const KeyCase cases[] = {
      {"a", "a", {'a', 0x1E}},
      {"Z", "Z", {'Z', 0x2C}},
      {"7", "7", {'7', 0x08}},
      {"comma", ",", {',', 0x33}},
      {"question", "?", {'?', 0x35}},
      {"space", " ", {' ', 0x39}},
      {"Enter", "\r", {0x0D, 0x1C}},
      {"Esc", "\x1b", {0x1B, 0x01}},
      {"Backspace DEL", "\x7f", {0x08, 0x0E}},
      {"Backspace ^H", "\x08", {0x08, 0x0E}},
      {"Tab", "\t", {0x09, 0x0F}},
      {"Up", "\x1b[A", {0, 0x48}},
      {"Up SS3", "\x1bOA", {0, 0x48}},
      {"Down", "\x1b[B", {0, 0x50}},
      {"Right", "\x1b[C", {0, 0x4D}},
      {"Left", "\x1bOD", {0, 0x4B}},
      {"Home", "\x1b[H", {0, 0x47}},
      {"Home VT", "\x1b[1~", {0, 0x47}},
      {"End", "\x1b[F", {0, 0x4F}},
      {"End VT", "\x1b[4~", {0, 0x4F}},
      {"PgUp", "\x1b[5~", {0, 0x49}},
      {"PgDn", "\x1b[6~", {0, 0x51}},
      {"Ins", "\x1b[2~", {0, 0x52}},
      {"Del", "\x1b[3~", {0, 0x53}},
      {"F1", "\x1bOP", {0, 0x3B}},
      {"F1 Linux", "\x1b[[A", {0, 0x3B}},
      {"F4", "\x1bOS", {0, 0x3E}},
      {"F5", "\x1b[15~", {0, 0x3F}},
      {"F6", "\x1b[17~", {0, 0x40}},
      {"F10", "\x1b[21~", {0, 0x44}},
      {"Shift-F1", "\x1b[1;2P", {0, 0x54}},
      {"Shift-F4", "\x1b[1;2S", {0, 0x57}},
      {"Shift-F5", "\x1b[15;2~", {0, 0x58}},
      {"Shift-F10", "\x1b[21;2~", {0, 0x5D}},
      {"Ctrl-A", "\x01", {0x01, 0x1E}},
      {"Ctrl-C", "\x03", {0x03, 0x2E}},
      {"Ctrl-Z", "\x1a", {0x1A, 0x2C}},
      {"Alt-X", "\x1bx", {0, 0x2D}},
      {"Alt-X upper", "\x1bX", {0, 0x2D}},
      {"Alt-A",
       "\x1b"
       "a",
       {0, 0x1E}},
      {"Alt-O", "\x1bO", {0, 0x18}},  // SS3 prefix, nothing followed
      {"Alt-1",
       "\x1b"
       "1",
       {0, 0x78}},
      {"Ctrl-Home", "\x1b[1;5H", {0, 0x77}},
      {"Ctrl-End", "\x1b[1;5F", {0, 0x75}},
      {"Ctrl-PgUp", "\x1b[5;5~", {0, 0x84}},
      {"Ctrl-PgDn", "\x1b[6;5~", {0, 0x76}},
      {"Ctrl-Left", "\x1b[1;5D", {0, 0x73}},
      {"Ctrl-Right", "\x1b[1;5C", {0, 0x74}},
      {"Ctrl-Left rxvt", "\x1bOd", {0, 0x73}},
      {"Shift-Tab", "\x1b[Z", {0, 0x0F}},
      {"e acute UTF-8", "\xc3\xa9", {0x82, 0}},
  };
  for (const KeyCase& c : cases) EXPECT_EQ(Decode(c.bytes), (std::vector<Key>{c.key})) << c.what;
}

TEST(TerminalKeys, SequencesSplitAcrossReadsAndRunsOfKeys) {
  KeyDecoder d;
  EXPECT_TRUE(Keys(d.Feed("\x1b")).empty());
  EXPECT_TRUE(d.Waiting());
  EXPECT_TRUE(Keys(d.Feed("[1;")).empty());
  EXPECT_EQ(Keys(d.Feed("5Dq")), (std::vector<Key>{{0, 0x73}, {'q', 0x10}}));
  EXPECT_FALSE(d.Waiting());
  // Several keys in one read, an ESC ending what was held.
  EXPECT_EQ(Keys(d.Feed("\x1b[A\x1b[Bx\x1b\x1b[C")),
            (std::vector<Key>{{0, 0x48}, {0, 0x50}, {'x', 0x2D}, {0x1B, 0x01}, {0, 0x4D}}));
}

TEST(TerminalKeys, UnknownAndBrokenInputNeverTypesGarbage) {
  // An unknown CSI sequence is skipped whole; what follows still works.
  EXPECT_EQ(Decode("\x1b[99~a"), (std::vector<Key>{{'a', 0x1E}}));
  EXPECT_EQ(Decode("\x1b[1;7Xb"), (std::vector<Key>{{'b', 0x30}}));
  // ESC and a character without an Alt key: Esc, then the character.
  EXPECT_EQ(Decode("\x1b."), (std::vector<Key>{{0x1B, 0x01}, {'.', 0x34}}));
  // ESC [ alone: Esc and '['.
  EXPECT_EQ(Decode("\x1b["), (std::vector<Key>{{0x1B, 0x01}, {'[', 0x1A}}));
  // Bad UTF-8 and characters outside code page 437 are dropped.
  EXPECT_EQ(Decode("\xff\xc3(\xe2\x82\xac!"), (std::vector<Key>{{'(', 0x0A}, {'!', 0x02}}));
  // A truncated sequence at the end of input gives nothing.
  EXPECT_TRUE(Decode("\x1b[1;5").empty());
  // Every byte value, alone and after ESC, decodes without harm.
  for (int b = 0; b < 256; ++b) {
    Decode(std::string(1, char(b)));
    Decode(std::string("\x1b") + char(b));
    Decode(std::string("\x1b[<") + char(b));
  }
}

TEST(TerminalKeys, TerminfoSequencesAddToTheTable) {
  KeyDecoder d;
  d.AddSequence("\x1b[OX", Key{0, 0x3B});
  d.AddSequence("\x1b[A", Key{0, 0x99});  // a known sequence keeps its meaning
  d.AddSequence("q", Key{0, 0x99});       // not an escape sequence: ignored
  EXPECT_EQ(Keys(d.Feed("\x1b[OX\x1b[Aq")), (std::vector<Key>{{0, 0x3B}, {0, 0x48}, {'q', 0x10}}));
}

TEST(TerminalKeys, MouseReportsGiveButtonsAndCell) {
  KeyDecoder d;
  auto mouse = [&](const std::string& bytes) {
    std::vector<MouseReport> out;
    for (const TermEvent& e : d.Feed(bytes))
      if (e.kind == TermEvent::kMouse) out.push_back(e.mouse);
    return out;
  };
  // SGR: left press at column 1, row 1; drag; right press; releases.
  EXPECT_EQ(mouse("\x1b[<0;1;1M"), (std::vector<MouseReport>{{bios::kLeftButton, 0, 0}}));
  EXPECT_EQ(mouse("\x1b[<32;80;25M"), (std::vector<MouseReport>{{bios::kLeftButton, 79, 24}}));
  EXPECT_EQ(mouse("\x1b[<2;10;5M"), (std::vector<MouseReport>{{3, 9, 4}}));
  EXPECT_EQ(mouse("\x1b[<0;10;5m"), (std::vector<MouseReport>{{bios::kRightButton, 9, 4}}));
  EXPECT_EQ(mouse("\x1b[<2;10;5m"), (std::vector<MouseReport>{{0, 9, 4}}));
  // The wheel is not a button; positions beyond the screen reach the driver
  // as they are (it keeps the pointer on the screen).
  EXPECT_TRUE(mouse("\x1b[<64;3;3M").empty());
  // X10 encoding: press middle at (3, 2), release.
  EXPECT_EQ(mouse(std::string("\x1b[M") + char(32 + 1) + char(32 + 3) + char(32 + 2)),
            (std::vector<MouseReport>{{bios::kMiddleButton, 2, 1}}));
  EXPECT_EQ(mouse(std::string("\x1b[M") + char(32 + 3) + char(32 + 3) + char(32 + 2)),
            (std::vector<MouseReport>{{0, 2, 1}}));
  // Split across reads.
  EXPECT_TRUE(mouse("\x1b[<0;4").empty());
  EXPECT_EQ(mouse(";7M"), (std::vector<MouseReport>{{bios::kLeftButton, 3, 6}}));
}

TEST(TerminalKeys, TableNamesEveryKeyOnce) {
  std::vector<std::string> seen;
  for (const TerminalKey& k : TerminalKeyTable())
    for (const std::string& s : k.sequences) {
      for (const std::string& o : seen) EXPECT_NE(s, o) << k.name << " repeats a sequence";
      seen.push_back(s);
    }
}

}  // namespace
}  // namespace pc::host

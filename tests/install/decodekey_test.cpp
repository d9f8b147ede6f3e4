// Key decoding: every row of the action table, the two-key commands in and
// out of full-screen mode, Tab, and the ESC [ sequences of a remote caller.
#include <gtest/gtest.h>

#include "install/screen.h"
#include "ui_fixture.h"

namespace install::testing {
namespace {

// Makes a local key event that carries a character. The scan code is looked up from the character,
// so both halves are filled as for a typed key. The flag for a remote caller keeps its default,
// and R relies on that being the local case.
KeyEvent K(uint8_t ch) {
  KeyEvent e;
  e.ch = ch;
  e.scan = pc::bios::ScanCodeOfChar(ch);
  return e;
}
// Makes an event for a key without a character: only the scan code is set, so the decoder has
// nothing else to go by. X(scan::kF1 + 1), for example, stands for F2.
KeyEvent X(uint8_t scanCode) {
  KeyEvent e;
  e.scan = scanCode;
  return e;
}
// Differs from K only in the remote flag, and that alone changes how ESC is decoded: R(27) with
// "[A" waiting gives kActUp, while K(27) followed by local '[' and 'A' gives kActDone.
KeyEvent R(uint8_t ch) {
  KeyEvent e = K(ch);
  e.remote = true;
  return e;
}
// Takes a capital letter only: 'E' gives 5, but 'e' would give 37, which is the percent sign and
// no control code.
uint8_t Ctrl(char letter) { return uint8_t(letter - 'A' + 1); }

struct Row {
  // Becomes the last part of the test's name, so it must be unique in the table and hold only
  // letters, digits and underscores.
  const char* name;
  // Two keys mean a two-key command, and the bell check counts on that size.
  std::vector<KeyEvent> keys;
  uint8_t action;
  const char* remoteRest = "";  // bytes the remote caller has sent after the key
};

// Full-screen mode, local keys unless marked remote.
const std::vector<Row>& Table() {
  // Built on the first call, so the instantiation below can use it without depending on the order
  // in which static objects are initialised.
  static const std::vector<Row> rows = {
      {"Blank", {K(' ')}, kActChar},
      {"Tilde", {K('~')}, kActChar},
      {"Letter", {K('q')}, kActChar},
      {"HighAsciiOff", {K(0xE9)}, kActInvalid},
      {"Up", {X(scan::kUp)}, kActUp},
      {"CtrlE", {K(Ctrl('E'))}, kActUp},
      {"RemoteEscA", {R(27)}, kActUp, "[A"},
      {"Down", {X(scan::kDown)}, kActDown},
      {"CtrlX", {K(Ctrl('X'))}, kActDown},
      {"RemoteEscB", {R(27)}, kActDown, "[B"},
      {"Left", {X(scan::kLeft)}, kActLeft},
      {"CtrlS", {K(Ctrl('S'))}, kActLeft},
      {"RemoteEscD", {R(27)}, kActLeft, "[D"},
      {"Right", {X(scan::kRight)}, kActRight},
      {"CtrlD", {K(Ctrl('D'))}, kActRight},
      {"RemoteEscC", {R(27)}, kActRight, "[C"},
      {"Home", {X(scan::kHome)}, kActHome},
      {"CtrlQ_S", {K(Ctrl('Q')), K('s')}, kActHome},
      {"CtrlQ_CtrlS", {K(Ctrl('Q')), K(Ctrl('S'))}, kActHome},
      {"RemoteEscH", {R(27)}, kActHome, "[H"},
      {"End", {X(scan::kEnd)}, kActEnd},
      {"CtrlQ_D", {K(Ctrl('Q')), K('D')}, kActEnd},
      {"RemoteEscK", {R(27)}, kActEnd, "[K"},
      {"Backspace", {K(8)}, kActBackspace},
      {"Del", {X(scan::kDel)}, kActDelete},
      {"CtrlG", {K(Ctrl('G'))}, kActDelete},
      {"Del127", {K(127)}, kActDelete},
      {"CtrlY", {K(Ctrl('Y'))}, kActCtrlY},
      {"F1", {X(scan::kF1)}, kActF1},
      {"CtrlJ", {K(Ctrl('J'))}, kActF1},
      {"RemoteEscP", {R(27)}, kActF1, "[P"},
      {"F2", {X(scan::kF1 + 1)}, kActF2},
      {"CtrlU", {K(Ctrl('U'))}, kActF2},
      {"RemoteEscQ", {R(27)}, kActF2, "[Q"},
      {"F3", {X(scan::kF1 + 2)}, kActF3},
      {"CtrlK_O", {K(Ctrl('K')), K('o')}, kActF3},
      {"RemoteEscw", {R(27)}, kActF3, "[w"},
      {"F4", {X(scan::kF1 + 3)}, kActF4},
      {"CtrlK_G", {K(Ctrl('K')), K('G')}, kActF4},
      {"RemoteEscx", {R(27)}, kActF4, "[x"},
      {"F5", {X(scan::kF1 + 4)}, kActF5},
      {"CtrlK_S", {K(Ctrl('K')), K('S')}, kActF5},
      {"RemoteEsct", {R(27)}, kActF5, "[t"},
      {"F6", {X(scan::kF1 + 5)}, kActF6},
      {"CtrlP", {K(Ctrl('P'))}, kActF6},
      {"RemoteEscu", {R(27)}, kActF6, "[u"},
      {"PgUp", {X(scan::kPgUp)}, kActPgUp},
      {"CtrlR", {K(Ctrl('R'))}, kActPgUp},
      {"PgDn", {X(scan::kPgDn)}, kActPgDn},
      {"CtrlC", {K(Ctrl('C'))}, kActPgDn},
      {"CtrlLeft", {X(scan::kCtrlLeft)}, kActWordLeft},
      {"CtrlA", {K(Ctrl('A'))}, kActWordLeft},
      {"CtrlRight", {X(scan::kCtrlRight)}, kActWordRight},
      {"CtrlF", {K(Ctrl('F'))}, kActWordRight},
      {"CtrlQ_Y", {K(Ctrl('Q')), K('y')}, kActDeleteToEnd},
      {"CtrlN", {K(Ctrl('N'))}, kActCtrlN},
      {"CtrlT", {K(Ctrl('T'))}, kActDeleteWord},
      {"CtrlB", {K(Ctrl('B'))}, kActCtrlB},
      {"CtrlW", {K(Ctrl('W'))}, kActCtrlW},
      {"CtrlL", {K(Ctrl('L'))}, kActRedraw},
      {"Enter", {K(13)}, kActEnter},
      {"CtrlPgUp", {X(scan::kCtrlPgUp)}, kActCtrlPgUp},
      {"CtrlQ_R", {K(Ctrl('Q')), K('R')}, kActCtrlPgUp},
      {"CtrlPgDn", {X(scan::kCtrlPgDn)}, kActCtrlPgDn},
      {"CtrlQ_C", {K(Ctrl('Q')), K('c')}, kActCtrlPgDn},
      {"CtrlQ_L", {K(Ctrl('Q')), K('L')}, kActRestoreLine},
      {"Ins", {X(scan::kIns)}, kActInsertMode},
      {"CtrlV", {K(Ctrl('V'))}, kActInsertMode},
      {"CtrlO_I", {K(Ctrl('O')), K('i')}, kActEditMode},
      {"CtrlQ_I", {K(Ctrl('Q')), K('I')}, kActEditMode},
      {"CtrlO_C", {K(Ctrl('O')), K('C')}, kActCentre},
      {"Esc", {K(27)}, kActDone},
      {"CtrlZ", {K(Ctrl('Z'))}, kActDone},
      {"CtrlK_D", {K(Ctrl('K')), K('d')}, kActDone},
      {"CtrlK_CtrlD", {K(Ctrl('K')), K(Ctrl('D'))}, kActDone},
      {"CtrlK_P", {K(Ctrl('K')), K('P')}, kActCtrlKP},
      {"CtrlK_U", {K(Ctrl('K')), K('U')}, kActCtrlKU},
      {"CtrlK_Q", {K(Ctrl('K')), K('Q')}, kActCtrlKQ},
      {"CtrlK_X", {K(Ctrl('K')), K('X')}, kActInvalid},
      {"CtrlO_D", {K(Ctrl('O')), K('D')}, kActInvalid},
      {"CtrlQ_Digit", {K(Ctrl('Q')), K('1')}, kActInvalid},
      {"OtherControl", {K(0x1C)}, kActInvalid},
      {"OtherExtendedF7", {X(0x41)}, kActInvalid},
      {"AltA", {X(0x1E)}, kActInvalid},
      {"RemoteEscUnknown", {R(27)}, kActInvalid, "[Z"},
      {"RemoteEscAlone", {R(27)}, kActDone},
      {"LocalEscBracketA", {K(27), K('['), K('A')}, kActDone},
  };
  return rows;
}

class DecodeKeyTable : public UiTest, public ::testing::WithParamInterface<Row> {};

TEST_P(DecodeKeyTable, Action) {
  const Row& row = GetParam();
  Action got;
  uint64_t bells = 0;
  Run([&] {
    // All the keys are waiting before the decoder runs, so a two-key command finds its second key
    // at once.
    for (const KeyEvent& k : row.keys) QueueKey(k);
    // The remote bytes go into a buffer of their own, not among the queued keys. "[A" is complete
    // before ESC is decoded; an empty string adds nothing, and ESC then has to stand alone.
    for (const char* p = row.remoteRest; *p; ++p) RemoteBytes().push_back(uint8_t(*p));
    got = ReadAction();
    bells = vm_.screen().bells();
  });
  // The casts make a failure print numbers; a uint8_t would be printed as a character.
  EXPECT_EQ(int(got.code), int(row.action));
  if (row.action == kActChar) {
    EXPECT_EQ(got.ch, row.keys[0].ch);
  }
  // Only an unmatched second key of a two-key command beeps.
  const bool twoKeyMiss = row.keys.size() == 2 && row.action == kActInvalid;
  // CtrlK_X has two keys and no match, so one bell is expected. AltA and RemoteEscUnknown are
  // invalid too but have one entry in keys, so they must stay silent. The count is absolute, which
  // works because googletest builds a new fixture for each row.
  EXPECT_EQ(bells, twoKeyMiss ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(EveryKey, DecodeKeyTable, ::testing::ValuesIn(Table()),
                         [](const ::testing::TestParamInfo<Row>& i) { return std::string(i.param.name); });

using DecodeKeyTest = UiTest;

TEST_F(DecodeKeyTest, WithoutFullScreenOnlyCharactersBackspaceAndEnterAreRead) {
  Run([&] {
    Modes().fullScreen = false;
    // The order matters for Ctrl-K and 'D': read one after the other, they must give kActInvalid
    // and then kActChar, which shows that Ctrl-K starts no two-key command in this mode.
    const std::vector<std::pair<KeyEvent, uint8_t>> rows = {
        {K('a'), kActChar},          {K(8), kActBackspace},       {K(13), kActEnter},
        {K(27), kActInvalid},        {X(scan::kUp), kActInvalid}, {K(Ctrl('E')), kActInvalid},
        {K(Ctrl('K')), kActInvalid}, {K('D'), kActChar},          {X(scan::kF1), kActInvalid},
    };
    for (const auto& [key, action] : rows) {
      QueueKey(key);
      EXPECT_EQ(int(ReadAction().code), int(action)) << int(key.ch) << "/" << int(key.scan);
    }
    // The top bit of a character is cleared.
    QueueKey(K(0xC1));
    // 0xC1 without its top bit is 0x41, 'A'. In full-screen mode the table expects a high
    // character, 0xE9, to be refused instead.
    const Action a = ReadAction();
    EXPECT_EQ(a.code, kActChar);
    EXPECT_EQ(a.ch, 0x41);
    // An empty queue shows that no read left a key behind or put an extra one in.
    EXPECT_EQ(TypeAheadCount(), 0);
  });
}

TEST_F(DecodeKeyTest, HighCharactersAreReadWhenTheConfigurationAllowsThem) {
  Run([&] {
    // Without this setting the same key is the table's HighAsciiOff row and gives kActInvalid;
    // with it, all eight bits come through.
    bbs::Config().Set(bbs::cfg::highAsciiInput, true);
    QueueKey(K(0xE9));
    const Action a = ReadAction();
    EXPECT_EQ(a.code, kActChar);
    EXPECT_EQ(a.ch, 0xE9);
  });
}

TEST_F(DecodeKeyTest, TabGivesBlanksUpToTheNextMultipleOfEight) {
  Run([&] {
    // Columns are 1-based: the blanks end at column 8, 16, 24, ...
    for (auto [column, blanks] : {std::pair{1, 7}, {5, 3}, {7, 1}, {8, 8}, {9, 7}, {20, 4}}) {
      // The number of blanks is 8 minus the column modulo 8: column 5 gives 3, column 20 gives 4,
      // and column 8, already on a stop, gives a full 8.
      GotoRowCol(3, column);
      QueueKey(K('\t'));
      const Action a = ReadAction();
      EXPECT_EQ(a.code, kActChar);
      EXPECT_EQ(a.ch, ' ');
      // ReadAction returns the first blank itself and leaves the others queued, so column 8 leaves
      // 7 and column 7 leaves none.
      EXPECT_EQ(TypeAheadCount(), blanks - 1) << column;
      // Blanks left over would be read before the next pass's Tab and spoil its count.
      ClearTypeAhead();
    }
  });
}

TEST_F(DecodeKeyTest, CtrlKDIsDoneOnlyInFullScreenMode) {
  // The literals are split because a hex escape takes in every hex digit that follows: "\x0bd"
  // would be read as a single escape. The script is Ctrl-K and 'd', twice.
  Keys(
      "\x0b"
      "d")
      .Keys(
          "\x0b"
          "d");
  Run([&] {
    EXPECT_EQ(ReadAction().code, kActDone);
    // The mode changes between two reads: the first pair has been used up whole, and the second
    // must now fall apart into an invalid key and a plain character.
    Modes().fullScreen = false;
    EXPECT_EQ(ReadAction().code, kActInvalid);
    const Action d = ReadAction();
    EXPECT_EQ(d.code, kActChar);
    EXPECT_EQ(d.ch, 'd');
  });
}

TEST_F(DecodeKeyTest, LocalEscIsDoneAtOnce) {
  Keys("\x1b[A");
  uint64_t took = 0;
  Run([&] {
    NextKey();  // wait for the script to start
    ClearTypeAhead();
    QueueKey(K(27));
    // The clock is read only after the script's own ESC has been taken and another one queued by
    // hand, so the time the script needs to start is not measured.
    const uint64_t start = vm_.machine().Now();
    EXPECT_EQ(ReadAction().code, kActDone);
    took = vm_.machine().Now() - start;
    // The script's '[' must still come as the next key: a local ESC neither waits for a sequence
    // nor swallows its start.
    EXPECT_EQ(NextKey().ch, '[');
  });
  EXPECT_LT(took, pc::sim::Ticks(1));
}

TEST_F(DecodeKeyTest, RemoteSequenceMayArriveWithinTheWaitWhichGrowsToEightTicks) {
  // ESC, then "[A" a tick later: inside two ticks.
  Remote("\x1b").Remote("[A");
  Run([&] {
    EXPECT_EQ(EscapeWaitTicks(), 2);
    EXPECT_EQ(ReadAction().code, kActUp);
    // Each recognised sequence lengthens the wait by one tick. The first read above took it from 2
    // to 3, so the loop sees 4 to 8 and then 8 again, the upper limit.
    for (int expected : {4, 5, 6, 7, 8, 8}) {
      QueueKey(R(27));
      RemoteBytes().push_back('[');
      RemoteBytes().push_back('B');
      EXPECT_EQ(ReadAction().code, kActDown);
      EXPECT_EQ(EscapeWaitTicks(), expected);
    }
  });
}

TEST_F(DecodeKeyTest, RemoteSequenceTooSlowIsEscAndTheRestIsRead) {
  // The extra pause puts "[A" beyond the first two-tick wait, so ESC is decided before the rest
  // arrives.
  Remote("\x1b").Wait(2).Remote("[A");
  Run([&] {
    EXPECT_EQ(ReadAction().code, kActDone);
    // The late bytes are not dropped: they come back as ordinary characters in the order they were
    // sent.
    const Action bracket = ReadAction();
    EXPECT_EQ(bracket.code, kActChar);
    EXPECT_EQ(bracket.ch, '[');
    EXPECT_EQ(ReadAction().ch, 'A');
  });
}

TEST_F(DecodeKeyTest, ClicksGiveTheZoneOfTheLastAddedAndAFiftyFirstZoneIsNotThere) {
  vm_.mouse().SetPresent(true);
  // Row first, then column. The first click lies in zones 1 and 2, the second in zone 1 only, and
  // the third on row 7, which only the refused zone 51 would cover.
  Click(5, 10).Click(5, 15).Click(7, 3);
  Run([&] {
    door::HotRegionList& z = CurrentZones();
    door::AddHotRegionRect(z, 1, 5, 1, 5, 20, "", "");
    door::AddHotRegionRect(z, 2, 5, 10, 5, 10, "", "");
    // These 48 zones fill the list to 50 and lie on row 20, away from all three clicks.
    for (int i = 3; i <= 50; ++i) door::AddHotRegionRect(z, uint16_t(i), 20, 1, 20, 80, "", "");
    door::AddHotRegionRect(z, 51, 7, 1, 7, 80, "", "");  // the list is full
    EXPECT_EQ(z.count, 50);
    Action a = ReadAction();
    EXPECT_EQ(a.code, kActClick);
    EXPECT_EQ(a.zone, 2);
    EXPECT_EQ(ReadAction().zone, 1);
    a = ReadAction();
    EXPECT_EQ(a.code, kActClick);
    // Zone 0 means that no zone was hit; the click is still reported, with its position.
    EXPECT_EQ(a.zone, 0);
    EXPECT_EQ(a.mouse.row, 7);
    EXPECT_EQ(a.mouse.column, 3);
  });
}

TEST_F(DecodeKeyTest, TypeAheadRingHoldsForty) {
  Run([&] {
    for (int i = 0; i < 40; ++i) EXPECT_TRUE(QueueKey(K(uint8_t('a' + i % 26))));
    // The forty-first key is refused and must not overwrite a waiting one: the next key out is
    // still the first 'a'.
    EXPECT_FALSE(QueueKey(K('z')));
    EXPECT_EQ(NextKey().ch, 'a');
    EXPECT_TRUE(QueueKey(K('z')));
    // Takes out the other 39 of the first forty, so the last read can only give the 'z' that was
    // accepted once a place was free.
    for (int i = 1; i < 40; ++i) NextKey();
    EXPECT_EQ(NextKey().ch, 'z');
  });
}

}  // namespace
}  // namespace install::testing

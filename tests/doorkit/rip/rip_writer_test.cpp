/*
 * Drives the command writer and compares what reaches its sink with the exact bytes expected, line
 * ends included. The fixture installs a recorder as the sink, so a test issues commands, flushes,
 * and reads back one string per physical line. The line being built lives in the writer itself and
 * outlasts a single call, which is why each fixture test starts and ends with a restart. The last
 * test runs with no sink, inside a virtual machine, and catches the DOS write call instead.
 */
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "doorkit/rip/ripwriter.h"
#include "pc/sim/virtual_machine.h"

namespace door {
namespace {

using namespace std::string_literals;

// Each sink call is recorded as one entry: one physical line.
class RipWriterTest : public ::testing::Test {
 protected:
  // Restarting discards a line left pending by an earlier test as well as installing the sink, so
  // expectations start from an empty line.
  void SetUp() override { RipWriterStart(Recorder(sent)); }
  // The recorder refers to the fixture's own vector. Restarting without a sink detaches it before
  // that vector is destroyed.
  void TearDown() override { RipWriterStart(); }

  // Captures the vector by reference, so it must outlive its use as the sink. Text is copied by
  // length and needs no terminating zero.
  static BlockWriter Recorder(std::vector<std::string>& into) {
    return [&into](uint16_t n, const uint8_t* p) { into.emplace_back(reinterpret_cast<const char*>(p), n); };
  }

  std::vector<std::string> sent;
};

// The width is a minimum: short numbers get leading zeros and large ones grow rather than lose
// digits. 639 is 17 * 36 + 27, giving H and R, while 1296 is 36 * 36 and needs three digits
// despite a width of 2. Negative values come out as zero.
TEST(RipMegaNum, EncodesBase36PaddedAndGrowing) {
  struct Case {
    int32_t value;
    int width;
    const char* text;
  };
  const Case cases[] = {
      {0, 2, "00"},
      {35, 2, "0Z"},
      {36, 2, "10"},
      {639, 2, "HR"},
      {1295, 2, "ZZ"},
      {1296, 2, "100"},
      {0, 1, "0"},
      {7, 1, "7"},
      {40, 1, "14"},
      {65535, 4, "1EKF"},
      {33024, 4, "0PHC"},
      {0, 6, "000000"},
      {2147483647, 2, "ZIK0ZJ"},
      {-5, 2, "00"},
  };
  for (const Case& c : cases) EXPECT_EQ(RipMegaNum(c.value, c.width), c.text) << c.value << "/" << c.width;
}

// A new line already holds its start character, so an empty line cannot be recognised by length
// zero. The second pair of flushes shows that sending a line returns the writer to this state.
TEST_F(RipWriterTest, FlushWithOnlyTheStartCharacterSendsNothing) {
  RipFlush();
  RipFlush();
  EXPECT_TRUE(sent.empty());
  RipColor(1);
  RipFlush();
  RipFlush();
  EXPECT_EQ(sent, (std::vector<std::string>{"\x01|c01\r\n"}));
}

TEST_F(RipWriterTest, ColourAndBarGoOutAsOneLine) {
  RipColor(14);
  RipBar(0, 0, 639, 349);
  EXPECT_TRUE(sent.empty()) << "nothing is sent before the line is full or flushed";
  RipFlush();
  EXPECT_EQ(sent, (std::vector<std::string>{"\x01|c0E|B0000HR9P\r\n"}));
}

TEST_F(RipWriterTest, CommandsFillLinesUpTo78Characters) {
  // Start character + 36 + 41 = 78: one line.
  const std::string a(30, 'a'), b(35, 'b');
  RipTextXY(0, 0, a);
  RipTextXY(0, 0, b);
  RipFlush();
  ASSERT_EQ(sent.size(), 1u);
  // The limit of 78 counts the start character but not the carriage return and line feed, hence 80
  // bytes in the sink.
  EXPECT_EQ(sent[0], "\x01|@0000" + a + "|@0000" + b + "\r\n");
  EXPECT_EQ(sent[0].size(), 80u);

  // One character more moves the second command to a line of its own.
  sent.clear();
  RipTextXY(0, 0, a);
  // Now 1 + 36 + 42 is 79, one over the limit. The second command moves as a whole instead of
  // being cut, and the first line is sent without a flush.
  RipTextXY(0, 0, b + "b");
  ASSERT_EQ(sent.size(), 1u) << "the first line goes out when the second command does not fit";
  RipFlush();
  EXPECT_EQ(sent, (std::vector<std::string>{"\x01|@0000" + a + "\r\n", "\x01|@0000" + b + "b\r\n"}));
}

// Commands held for one line go out together: on the current line when
// they all fit, else the line is sent first and they start the next; the
// commands around them pack as usual.
TEST_F(RipWriterTest, CommandsHeldForOneLineAreNeverSplitBetweenLines) {
  const std::string a(55, 'a');
  RipTextXY(0, 0, a);  // 62 characters with the start
  RipBeginOneLine();
  RipBar(0, 0, 1, 1);     // 10: would fit
  RipTextXY(0, 0, "xy");  // 8: together 18 do not
  EXPECT_TRUE(sent.empty()) << "held, not sent";
  // The fit is decided here for the held commands together: 62 + 18 is 80, over 78, so the old
  // line goes out first. The new one then has 1 + 18 characters, leaving room for the colour
  // command.
  RipEndOneLine();
  RipColor(1);  // 4 more fit behind them
  RipFlush();
  EXPECT_EQ(sent, (std::vector<std::string>{"\x01|@0000" + a + "\r\n", "\x01|B00000101|@0000xy|c01\r\n"}));

  sent.clear();
  // The case where the held command fits: 1 + 4 + 10 characters stay on the current line, and
  // ending the hold sends nothing early.
  RipColor(2);
  RipBeginOneLine();
  RipBar(0, 0, 1, 1);
  RipEndOneLine();
  RipBeginOneLine();
  RipEndOneLine();  // nothing held: nothing happens
  RipFlush();
  EXPECT_EQ(sent, (std::vector<std::string>{"\x01|c02|B00000101\r\n"}));
}

TEST_F(RipWriterTest, OverlongCommandIsContinuedOnTheNextLine) {
  std::string text;
  for (int i = 0; i < 100; ++i) text += char('0' + i % 10);
  RipTextXY(10, 20, text);
  RipFlush();
  // 1 + 6 + 100 = 107 characters: 78 with "\", then the other 29 without a
  // start character.
  ASSERT_EQ(sent.size(), 2u);
  // The 78 characters are the start character, the six of the command's head and 71 of text. The
  // backslash comes on top of them, so this line has 81 bytes with its line end.
  EXPECT_EQ(sent[0], "\x01|@0A0K" + text.substr(0, 71) + "\\\r\n");
  EXPECT_EQ(sent[0].size(), 81u);
  EXPECT_EQ(sent[1], text.substr(71) + "\r\n");
}

TEST_F(RipWriterTest, CharactersBeyond255AreDropped) {
  // The command buffer keeps 255 of the 306 characters; the line adds the
  // start character and keeps 255 of those 256.
  std::string text(300, 'x');
  for (size_t i = 0; i < text.size(); ++i) text[i] = char('A' + i % 26);
  RipTextXY(0, 0, text);
  RipFlush();
  ASSERT_EQ(sent.size(), 4u);
  std::string joined;
  for (size_t i = 0; i < sent.size(); ++i) {
    const std::string& s = sent[i];
    bool last = i + 1 == sent.size();
    // A continued line ends in three extra characters, the last in two. Stripping them by position
    // lets the pieces be joined into the original text.
    ASSERT_EQ(s.substr(s.size() - (last ? 2 : 3)), last ? "\r\n" : "\\\r\n");
    joined += s.substr(0, s.size() - (last ? 2 : 3));
  }
  // Of the 255 characters kept, one is the start character and six are the command's head, which
  // leaves 248 of text.
  EXPECT_EQ(joined, "\x01|@0000" + text.substr(0, 248));
  // Three full lines take 234 characters, so the fourth has 21 and its two-character line end.
  EXPECT_EQ(sent[3].size(), 255u - 3 * 78 + 2);

  // The writer goes on normally afterwards.
  sent.clear();
  RipNoMore();
  RipFlush();
  EXPECT_EQ(sent, (std::vector<std::string>{"\x01|#\r\n"}));
}

TEST_F(RipWriterTest, EndSceneSendsThreeNoMore) {
  RipColor(2);
  // There is no flush in this test: ending the scene sends the line itself, including the colour
  // still pending on it.
  RipEndScene();
  EXPECT_EQ(sent, (std::vector<std::string>{"\x01|c02|#|#|#\r\n"}));
}

TEST_F(RipWriterTest, QueryCarriesEscapeAndTheVariableName) {
  RipQuery(0, "$BLIP$");
  RipFlush();
  // The literal is split because a hex escape takes in all hex digits that follow, so the zeros
  // would otherwise become part of the escape character.
  EXPECT_EQ(sent, (std::vector<std::string>{"\x01|1\x1b"
                                            "0000$BLIP$\r\n"}));
}

// Every operation once, on a line of its own, against its full encoding. The
// values are small enough that each parameter shows its padding.
TEST_F(RipWriterTest, EveryOperationEncodesItsCommand) {
  struct Case {
    const char* name;
    std::function<void()> send;
    std::string expected;
  };
  // Widths differ within one command: TextWindow writes its first four values with two digits and
  // its last two with one. LineStyle gives its middle value four digits, so 255, which is 7 * 36 +
  // 3, becomes 0073.
  const Case cases[] = {
      {"TextWindow", [] { RipTextWindow(1, 2, 30, 23, 1, 2); }, "|w01020U0N12"},
      {"Viewport", [] { RipViewport(10, 20, 30, 35); }, "|v0A0K0U0Z"},
      {"ResetWindows", [] { RipResetWindows(); }, "|*"},
      {"Color", [] { RipColor(14); }, "|c0E"},
      {"WriteMode", [] { RipWriteMode(1); }, "|W1"},
      {"TextXY", [] { RipTextXY(10, 20, "Hi"); }, "|@0A0KHi"},
      {"FontStyle", [] { RipFontStyle(7, 0, 1, 0); }, "|Y07000100"},
      {"Line", [] { RipLine(1, 2, 3, 35); }, "|L0102030Z"},
      {"Bar", [] { RipBar(5, 6, 7, 8); }, "|B05060708"},
      {"FilledOval", [] { RipFilledOval(9, 8, 7, 6); }, "|o09080706"},
      {"Bezier", [] { RipBezier(1, 2, 3, 4, 5, 6, 7, 8, 9); }, "|Z010203040506070809"},
      {"FloodFill", [] { RipFloodFill(1, 2, 15); }, "|F01020F"},
      {"LineStyle", [] { RipLineStyle(4, 255, 3); }, "|=04007303"},
      {"FillStyle", [] { RipFillStyle(1, 8); }, "|S0108"},
      {"FillPattern", [] { RipFillPattern(0, 1, 2, 3, 4, 5, 6, 7, 8); }, "|s000102030405060708"},
      {"NoMore", [] { RipNoMore(); }, "|#"},
      {"SetBorder", [] { RipSetBorder(1); }, "|N01"},
      {"Mouse", [] { RipMouse(1, 10, 20, 30, 35, 1, 0, 0, "A"); }, "|1M010A0K0U0Z1000000A"},
      {"KillMouseFields", [] { RipKillMouseFields(); }, "|1K"},
      {"BeginText", [] { RipBeginText(10, 20, 30, 35, 0); }, "|1T0A0K0U0Z00"},
      {"RegionText", [] { RipRegionText(1, "Hello"); }, "|1t1Hello"},
      {"EndText", [] { RipEndText(); }, "|1E"},
      {"GetImage", [] { RipGetImage(0, 0, 9, 8, 0); }, "|1C000009080"},
      {"PutImage", [] { RipPutImage(1, 2, 0, 0); }, "|1P0102000"},
      {"LoadIcon", [] { RipLoadIcon(3, 4, 0, 1, 0, "KR_MAIN.ICN"); }, "|1I030400100KR_MAIN.ICN"},
      {"ButtonStyle", [] { RipButtonStyle(20, 12, 2, 0x8100, 0, 15, 15, 15, 8, 4, 0, 0, 0, 0, 0); },
       "|1B0K0C020PHC000F0F0F080400000000000000"},
      {"Button", [] { RipButton(10, 20, 30, 35, 13, 1, 0, "<>Yes<>Y"); }, "|1U0A0K0U0Z0D10<>Yes<>Y"},
      {"Query", [] { RipQuery(0, "$SMF$"); },
       "|1\x1b"
       "0000$SMF$"},
      {"CopyRegion", [] { RipCopyRegion(0, 16, 20, 30, 0, 0); }, "|1G000G0K0U0000"},
      {"FileQuery", [] { RipFileQuery(0, 0, "KR_MAIN.ICN"); }, "|1F000000KR_MAIN.ICN"},
  };
  for (const Case& c : cases) {
    sent.clear();
    c.send();
    // Flushing after each command keeps it from sharing a line with the next, so a mismatch points
    // to one table row.
    RipFlush();
    EXPECT_EQ(sent, (std::vector<std::string>{"\x01" + c.expected + "\r\n"})) << c.name;
  }
}

TEST_F(RipWriterTest, SetOutputReplacesTheSink) {
  std::vector<std::string> other;
  RipColor(1);
  // Replacing the sink keeps the pending line, unlike a restart, so the colour issued earlier
  // arrives at the new sink.
  RipSetOutput(Recorder(other));
  RipFlush();
  EXPECT_TRUE(sent.empty());
  EXPECT_EQ(other, (std::vector<std::string>{"\x01|c01\r\n"}));
}

TEST_F(RipWriterTest, SinkThatEndsTheProgramDoesNotGetTheLineTwice) {
  // The sink leaves by exception in the middle of a flush. The line must be emptied before the
  // sink is called, or the next flush would send it again.
  RipSetOutput([](uint16_t, const uint8_t*) { throw std::runtime_error("carrier lost"); });
  RipColor(1);
  EXPECT_THROW(RipFlush(), std::runtime_error);
  // A working sink is needed for the second flush, which would otherwise have no way to show a
  // repeated line.
  RipSetOutput(Recorder(sent));
  RipFlush();
  EXPECT_TRUE(sent.empty());
}

// Uses no fixture, because the recorder would take the lines before they reached DOS.
TEST(RipWriterConsole, WithoutSinkLinesGoToStandardOutputThroughDos) {
  pc::sim::VirtualMachine vm;
  std::string written;
  int calls = 0;
  pc::VectorHook dos(vm.machine(), 0x21, [&](pc::Regs& r) {
    // DOS function 40h writes CX bytes to the handle in BX, and handle 1 is standard output. The
    // hook reports the full count in AX, as a complete write would.
    if (r.ah() == 0x40 && r.bx == 1) {
      written.append(static_cast<const char*>(r.buf), r.cx);
      ++calls;
      r.ax = r.cx;
      r.Ok();
    }
  });
  RipWriterStart();
  RipColor(14);
  RipBar(0, 0, 639, 349);
  RipFlush();
  EXPECT_EQ(written, "\x01|c0E|B0000HR9P\r\n");
  // One call for the whole line: the text and its line end are not written separately.
  EXPECT_EQ(calls, 1);

  // Start-up discards what an earlier run left pending.
  RipColor(3);
  RipWriterStart();
  RipFlush();
  EXPECT_EQ(calls, 1);
}

}  // namespace
}  // namespace door

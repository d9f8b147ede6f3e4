// The terminal layer: palette and colour stack, rows and centring, the
// Enter pause, the F1 line, the choice bars, the local exit key and the
// start-up choices.
#include "install/screen.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "bbsfiles/config.h"
#include "pc/bios/video.h"
#include "pc/runtime/console.h"
#include "pc/runtime/program.h"
#include "ui_fixture.h"

namespace install::testing {
namespace {

using ScreenTest = UiTest;

TEST_F(ScreenTest, PaletteGivesEachColourItsAttributeAndColourTwoTheHighlight) {
  Run([&] {
    const uint8_t expected[12] = {0, 0x03, 0x1F, 0x01, 0x05, 0x0E, 0x0F, 0x02, 0x04, 0x09, 0x05, 0x0D};
    for (int c = 1; c <= 11; ++c) {
      SetColour(c);
      EXPECT_EQ(pc::rt::TextAttr(), expected[c]) << "colour " << c;
    }
    SetColour(2);
    EXPECT_EQ(Colour().foreground, 15);
    EXPECT_EQ(Colour().background, 1);
    // Colour off: the console keeps the palette, the recorded colour is
    // black on white for 2, bright white for 4 and 8, white otherwise.
    Modes().colour = false;
    for (auto [c, fg, bg] : {std::tuple{2, 0, 7}, {4, 15, 0}, {8, 15, 0}, {1, 7, 0}, {11, 7, 0}}) {
      SetColour(c);
      EXPECT_EQ(Colour().foreground, fg) << c;
      EXPECT_EQ(Colour().background, bg) << c;
      EXPECT_EQ(pc::rt::TextAttr(), expected[c]) << c;
    }
    // A monochrome adapter: foregrounds 2..7 as 7, 8..15 as 15, backgrounds 7.
    pc::bios::SetMode(pc::bios::kModeMonochrome);
    EXPECT_EQ(ColourAttribute(2), 0x7F);
    EXPECT_EQ(ColourAttribute(1), 0x07);
    EXPECT_EQ(ColourAttribute(3), 0x01);
    EXPECT_EQ(ColourAttribute(9), 0x0F);
  });
}

TEST_F(ScreenTest, ColourStackHoldsTwentyOverwritesItsTopAndPopsTheBottomWhenEmpty) {
  Run([&] {
    // Start-up pushed colour 1 onto an empty stack: its bottom entry is the
    // colour before it.
    EXPECT_EQ(ColourStackDepth(), 1);
    PopColour();
    EXPECT_EQ(ColourStackDepth(), 0);
    SetColour(5);
    for (int i = 0; i < 19; ++i) PushColour(4);
    PushColour(9);  // saves colour 4 as the 20th entry
    EXPECT_EQ(ColourStackDepth(), 20);
    PushColour(10);  // full: colour 9 overwrites the top entry
    EXPECT_EQ(ColourStackDepth(), 20);
    EXPECT_EQ(Colour().colour, 10);
    PopColour();
    EXPECT_EQ(Colour().colour, 9);
    for (int i = 0; i < 19; ++i) PopColour();
    EXPECT_EQ(Colour().colour, 5);
    EXPECT_EQ(ColourStackDepth(), 0);
    SetColour(7);
    PopColour();  // empty: the bottom entry again
    EXPECT_EQ(Colour().colour, 5);
    EXPECT_EQ(pc::rt::TextAttr(), 0x0E);
  });
}

TEST_F(ScreenTest, ClearRowsUsesColourOneAndHomesTheCursor) {
  Run([&] {
    pc::rt::SetTextAttr(0x70);
    pc::rt::ClrScr();
    GotoRowCol(10, 20);
    ClearRows(24);
    EXPECT_EQ(CursorRow(), 1);
    EXPECT_EQ(CursorColumn(), 1);
    EXPECT_TRUE(AttrRun(1, 1, 80, kNormal));
    EXPECT_TRUE(AttrRun(24, 1, 80, kNormal));
    EXPECT_TRUE(AttrRun(25, 1, 80, 0x70));
    GotoRowCol(3, 5);
    Write("abcdef");
    GotoRowCol(3, 7);
    ClearToEol();
    EXPECT_EQ(Text(3, 5, 6), "ab    ");
  });
}

TEST_F(ScreenTest, WriteCentredStartsAtHalfOfWhatIsLeftOfSeventyEight) {
  Run([&] {
    ClearRows(25);
    GotoRowCol(5, 1);
    WriteCentredLine("Version 4.0, May 1994");
    EXPECT_EQ(Text(5, 28, 21), "Version 4.0, May 1994");
    EXPECT_EQ(CursorRow(), 6);
    EXPECT_EQ(CursorColumn(), 1);
    GotoRowCol(7, 1);
    WriteCentred(std::string(78, '='));
    EXPECT_EQ(At(7, 1).ch, '=');
    EXPECT_EQ(At(7, 79).ch, ' ');
    // More than seven columns skipped: a cursor jump over what is there;
    // without full-screen mode (or for a short pad) blanks are written.
    for (int row : {9, 10, 11}) {
      GotoRowCol(row, 1);
      pc::rt::Write(std::string(80, 'x'));
    }
    GotoRowCol(9, 1);
    WriteCentred("Version 4.0, May 1994");
    EXPECT_EQ(Text(9, 1, 27), std::string(27, 'x'));
    GotoRowCol(10, 22);
    WriteCentred("Version 4.0, May 1994");
    EXPECT_EQ(Text(10, 21, 8), "x      V");
    Modes().fullScreen = false;
    GotoRowCol(11, 1);
    WriteCentred("Version 4.0, May 1994");
    EXPECT_EQ(Text(11, 1, 28), std::string(27, ' ') + "V");
  });
}

TEST_F(ScreenTest, EnterPauseIgnoresEveryKeyButEnter) {
  Keys("aY").Press(scan::kF1).Keys("\x1b ").Press(scan::kDown).Keys("\r").Keys("z");
  uint64_t endedAt = 0;
  Run([&] {
    ClearRows(25);
    EnterPause();
    endedAt = vm_.machine().Now();
    EXPECT_EQ(CursorRow(), 2);
  });
  EXPECT_EQ(Text(1, 1, 14), "Press [ENTER]:");
  EXPECT_TRUE(AttrRun(1, 8, 5, kColour10));
  EXPECT_EQ(Attr(1, 7), kNormal);
  // Enter was the seventh key: it came at tick 8, "z" never was read.
  EXPECT_GE(endedAt, pc::sim::Ticks(8));
  EXPECT_LT(endedAt, pc::sim::Ticks(9));
}

TEST_F(ScreenTest, EnterPauseEndsOnAClick) {
  vm_.mouse().SetPresent(true);
  Keys("a").Click(12, 40);
  EXPECT_EQ(Run([&] { EnterPause(); }), 0);
}

TEST_F(ScreenTest, CancelLineIsCentredInColourEightWithItsZone) {
  vm_.mouse().SetPresent(true);
  Click(22, 29).Click(22, 30);
  Run([&] {
    ClearRows(24);
    GotoRowCol(22, 1);
    CancelLine();
    EXPECT_EQ(CursorRow(), 23);
    EXPECT_EQ(Text(22, 29, 20), " Press F1 to Cancel ");
    EXPECT_TRUE(AttrRun(22, 29, 20, kColour8));
    EXPECT_EQ(ReadAction().zone, 0);
    const Action a = ReadAction();
    EXPECT_EQ(a.code, kActClick);
    EXPECT_EQ(a.zone, kZoneCancel);
  });
}

// ---- the choice bars ----

struct ChoiceCase {
  const char* name;
  bool yesFirst;
  std::function<void(UiTest&)> input;
  char expected;
};

class ChoiceBarTest : public UiTest, public ::testing::WithParamInterface<ChoiceCase> {};

TEST_P(ChoiceBarTest, Result) {
  vm_.mouse().SetPresent(true);
  GetParam().input(*this);
  char got = 0;
  Run([&] {
    ClearRows(25);
    GotoRowCol(10, 1);
    Write("Continue? ");
    got = GetParam().yesFirst ? YesNoChoice() : NoYesChoice();
  });
  EXPECT_EQ(got, GetParam().expected);
}

// The bars from column 11: " Yes  No" (Yes at 12, No at 17) and " No  Yes"
// (No at 12, Yes at 16).
INSTANTIATE_TEST_SUITE_P(
    Bars, ChoiceBarTest,
    ::testing::Values(ChoiceCase{"YesNo_n", true, [](UiTest& t) { t.Keys("n"); }, 'N'},
                      ChoiceCase{"YesNo_RightEnter", true, [](UiTest& t) { t.Press(scan::kRight).Keys("\r"); }, 'N'},
                      ChoiceCase{"YesNo_Enter", true, [](UiTest& t) { t.Keys("\r"); }, 'Y'},
                      ChoiceCase{"YesNo_Esc", true, [](UiTest& t) { t.Keys("\x1b"); }, 'N'},
                      ChoiceCase{"YesNo_SpaceSpaceEnter", true, [](UiTest& t) { t.Keys("  \r"); }, 'Y'},
                      ChoiceCase{"YesNo_LeftEnter", true, [](UiTest& t) { t.Press(scan::kLeft).Keys("\r"); }, 'N'},
                      ChoiceCase{"YesNo_BackspaceEnter", true, [](UiTest& t) { t.Keys("\b\r"); }, 'N'},
                      ChoiceCase{"YesNo_F1Ignored", true, [](UiTest& t) { t.Press(scan::kF1).Keys("x\r"); }, 'Y'},
                      ChoiceCase{"YesNo_ClickNo", true, [](UiTest& t) { t.Click(10, 18); }, 'N'},
                      ChoiceCase{"YesNo_RightButton", true, [](UiTest& t) { t.Click(10, 13, pc::bios::kRightButton); },
                                 'N'},
                      ChoiceCase{"NoYes_Enter", false, [](UiTest& t) { t.Keys("\r"); }, 'N'},
                      ChoiceCase{"NoYes_Esc", false, [](UiTest& t) { t.Keys("\x1b"); }, 'N'},
                      ChoiceCase{"NoYes_y", false, [](UiTest& t) { t.Keys("y"); }, 'Y'},
                      ChoiceCase{"NoYes_RightEnter", false, [](UiTest& t) { t.Press(scan::kRight).Keys("\r"); }, 'Y'},
                      ChoiceCase{"NoYes_ClickYes", false, [](UiTest& t) { t.Click(10, 17); }, 'Y'},
                      ChoiceCase{"NoYes_ClickNo", false, [](UiTest& t) { t.Click(10, 13); }, 'N'},
                      ChoiceCase{"NoYes_SpaceEnter", false, [](UiTest& t) { t.Keys(" \r"); }, 'Y'}),
    [](const ::testing::TestParamInfo<ChoiceCase>& i) { return std::string(i.param.name); });

TEST_F(ScreenTest, ChoiceBarShowsHotLettersAndTheHighlight) {
  Press(scan::kRight).Wait(1);
  std::string afterDraw, afterRight;
  uint8_t attrs[2][10] = {};
  Keys("\r");
  vm_.At(pc::sim::Ticks(1), [&] {
    afterDraw = Text(10, 11, 9);
    for (int i = 0; i < 10; ++i) attrs[0][i] = Attr(10, 11 + i);
  });
  vm_.At(pc::sim::Ticks(3), [&] {
    afterRight = Text(10, 11, 9);
    for (int i = 0; i < 10; ++i) attrs[1][i] = Attr(10, 11 + i);
  });
  Run([&] {
    ClearRows(25);
    GotoRowCol(10, 11);
    EXPECT_EQ(YesNoChoice(), 'N');
  });
  EXPECT_EQ(afterDraw, " Yes  No ");
  // " Yes " highlighted, then " No" with N in colour 8 after two blanks.
  const uint8_t lit[10] = {kHighlight, kHighlight, kHighlight, kHighlight, kHighlight,
                           kColour11,  kColour8,   kColour11,  kNormal,    kNormal};
  for (int i = 0; i < 10; ++i) EXPECT_EQ(attrs[0][i], lit[i]) << "column " << 11 + i;
  // After Right: Yes back to its hot letter, " No " highlighted.
  EXPECT_EQ(afterRight, " Yes  No ");
  const uint8_t moved[10] = {kColour11,  kColour8,   kColour11,  kColour11,  kColour11,
                             kHighlight, kHighlight, kHighlight, kHighlight, kNormal};
  for (int i = 0; i < 10; ++i) EXPECT_EQ(attrs[1][i], moved[i]) << "column " << 11 + i;
}

TEST_F(ScreenTest, NoYesBarShowsNoFirstAndHighlighted) {
  std::string drawn;
  uint8_t noAttr = 0, yesAttr = 0;
  vm_.At(pc::sim::Ticks(2) - 1, [&] {
    drawn = Text(10, 11, 9);
    noAttr = Attr(10, 12);
    yesAttr = Attr(10, 16);
  });
  Keys("\r");
  Run([&] {
    ClearRows(25);
    GotoRowCol(10, 11);
    EXPECT_EQ(NoYesChoice(), 'N');
  });
  EXPECT_EQ(drawn, " No  Yes ");
  EXPECT_EQ(noAttr, kHighlight);
  EXPECT_EQ(yesAttr, kColour8);
}

TEST_F(ScreenTest, ChoiceBarWithoutFullScreenAsksWithLetters) {
  Keys("x\ry");
  char got = 0;
  Run([&] {
    Modes().fullScreen = false;
    ClearRows(25);
    got = NoYesChoice();
  });
  EXPECT_EQ(got, 'Y');
  EXPECT_EQ(Text(1, 1, 7), "(N/Y)  ");
}

TEST_F(ScreenTest, HotLetterTypedDuringTheBarsDrawingStopsItAndChooses) {
  vm_.keyboard().PushText("n");  // in the keyboard before the bar is drawn
  char got = 0;
  Run([&] {
    ClearRows(25);
    got = YesNoChoice();
  });
  EXPECT_EQ(got, 'N');
  EXPECT_NE(vm_.screen().Dump().find("(n)"), std::string::npos);
}

// ---- text written while keys arrive ----

TEST_F(ScreenTest, KeysTypedDuringOutputGoToTheTypeAheadRingInOrder) {
  vm_.keyboard().PushText("ab");
  Run([&] {
    ClearRows(25);
    Write("one");
    Write("two");
    EXPECT_EQ(TypeAheadCount(), 2);
    EXPECT_EQ(NextKey().ch, 'a');
    EXPECT_EQ(NextKey().ch, 'b');
  });
}

TEST_F(ScreenTest, SpaceTypedDuringADrawingStopsItUntilInputIsAskedFor) {
  vm_.keyboard().PushText(" ");
  Keys("k");
  Run([&] {
    ClearRows(25);
    {
      StoppableDrawing drawing;
      Write("first");
      Write("second");
      EXPECT_TRUE(OutputStopped());
    }
    EXPECT_EQ(TypeAheadCount(), 0);
    EXPECT_EQ(NextKey().ch, 'k');
    EXPECT_FALSE(OutputStopped());
    Write("third");
  });
  EXPECT_EQ(Text(1, 1, 5), "first");
  EXPECT_EQ(Text(1, 6, 2), "^C");
  EXPECT_TRUE(AttrRun(1, 6, 2, kColour8));
  EXPECT_EQ(Text(2, 1, 5), "third");
}

TEST_F(ScreenTest, CtrlSPausesOutputUntilTheNextKey) {
  vm_.keyboard().PushText("\x13");
  Keys("q");
  uint64_t resumed = 0;
  Run([&] {
    Write("x");
    resumed = vm_.machine().Now();
    EXPECT_EQ(TypeAheadCount(), 0);
  });
  EXPECT_GE(resumed, pc::sim::Ticks(2));
}

// ---- the local exit ----

TEST_F(ScreenTest, AltXEndsTheProgramWithCodeZeroAndAClearedScreen) {
  Keys("a").AltX();
  bool after = false;
  const int code = Run([&] {
    pc::bios::SetCursorShape(0x20, 0);
    GotoRowCol(25, 1);
    pc::rt::SetTextAttr(0x4E);
    Write("status line");
    EXPECT_EQ(NextKey().ch, 'a');
    NextKey();
    after = true;
  });
  EXPECT_EQ(code, 0);
  EXPECT_FALSE(after);
  for (int r = 1; r <= 25; ++r) {
    EXPECT_EQ(Text(r), std::string(80, ' ')) << r;
    EXPECT_TRUE(AttrRun(r, 1, 80, kNormal)) << r;
  }
  EXPECT_FALSE(vm_.screen().CursorHidden());
}

// ---- start-up ----

struct StartCase {
  std::vector<std::string> args;
  bool direct;
};

TEST_F(ScreenTest, ScreenWritingFollowsTheLastDOrBArgument) {
  const StartCase cases[] = {
      {{}, true},
      {{"/B"}, false},
      {{"-b"}, false},
      {{"/B", "/d"}, true},
      {{"/d", "-B"}, false},
      {{"/BX", "B", "x"}, true},
      {{"/x", "/B"}, false},
  };
  for (const StartCase& c : cases) {
    bool direct = false;
    Run([&] { direct = DirectScreenWrites() && pc::rt::DirectVideo(); }, c.args);
    EXPECT_EQ(direct, c.direct) << (c.args.empty() ? "" : c.args.back());
  }
}

TEST_F(ScreenTest, CtrlBreakAndCtrlCHandlersDoNothingAndGoAwayAtExit) {
  const pc::FarPtr before1B = vm_.machine().GetVector(0x1B), before23 = vm_.machine().GetVector(0x23);
  Run([&] {
    EXPECT_NE(vm_.machine().GetVector(0x1B), before1B);
    EXPECT_NE(vm_.machine().GetVector(0x23), before23);
    pc::Regs r;
    r.ax = 0x1234;
    pc::Intr(0x23, r);
    EXPECT_EQ(r.ax, 0x1234);
  });
  EXPECT_EQ(vm_.machine().GetVector(0x1B), before1B);
  EXPECT_EQ(vm_.machine().GetVector(0x23), before23);
}

}  // namespace
}  // namespace install::testing

namespace install::testing {
namespace {

// A host BBS's resident service whose control block says how to write.
struct HostBlock {
  HostBlock(pc::Machine& m, uint8_t byte0D, uint8_t byte0A) : m_(m) {
    block[0x0D] = byte0D;
    block[0x0A] = byte0A;
    at = m.Publish(block, sizeof block);
    hook = pc::VectorHook(m, 0x7E, [this](pc::Regs& r) {
      if (r.al() != 0xC7) return;
      r.cx = 0x6B72;
      r.ax = at.seg;
      r.bx = at.off;
    });
    saved79 = m.GetVector(0x79);
    m.SetVector(0x79, pc::FarPtr{0, 0x6B72});
  }
  ~HostBlock() {
    m_.SetVector(0x79, saved79);
    m_.Unpublish(at);
  }
  pc::Machine& m_;
  uint8_t block[16] = {};
  pc::FarPtr at{}, saved79{};
  pc::VectorHook hook;
};

TEST_F(ScreenTest, WithoutAnArgumentTheHostsControlBlockDecides) {
  struct Case {
    uint8_t byte0D, byte0A;
    std::vector<std::string> args;
    bool direct;
  };
  const Case cases[] = {{1, 0, {}, true},    {0, 0, {}, false},    {1, 1, {}, false},
                        {0x80, 0, {}, true}, {0, 1, {"/d"}, true}, {1, 0, {"-B"}, false}};
  for (const Case& c : cases) {
    HostBlock host(vm_.machine(), c.byte0D, c.byte0A);
    bool direct = false;
    Run([&] { direct = DirectScreenWrites(); }, c.args);
    EXPECT_EQ(direct, c.direct) << int(c.byte0D) << "/" << int(c.byte0A);
  }
}

// Alt-X with the node file open: the activity byte of this node goes back
// to 0 when it held 1..49.
struct ScratchDir {
  ScratchDir() {
    char tmpl[] = "/tmp/kr-install-ui-XXXXXX";
    dir_ = mkdtemp(tmpl);
  }
  ~ScratchDir() { std::filesystem::remove_all(dir_); }
  std::string dir_;
};

class AltXNodeTest : public ScratchDir, public UiTest {
 public:
  AltXNodeTest() : UiTest(Drive(dir_)) {}

  static pc::sim::SimConfig Drive(const std::string& dir) {
    pc::sim::SimConfig cfg;
    cfg.settings["KRPC_DRIVES"] = "C=" + dir;
    return cfg;
  }
  uint8_t ActivityAfterAltX(uint8_t activity) {
    bbs::ConfigRecord c;
    c.Set(bbs::cfg::version, 400);
    c.Set(bbs::cfg::thisNode, 1);
    c.Set(bbs::cfg::nodeCount, 1);
    c.Set(bbs::cfg::dataDir, std::string("C:\\"));
    std::ofstream(dir_ + "/CONFIG.KR2", std::ios::binary)
        .write(reinterpret_cast<const char*>(c.data()), std::streamsize(c.kSize));
    std::vector<char> nodes(2 * 128, 0);
    nodes[128 + 111] = char(activity);
    nodes[128 + 112] = 'k';  // the rest of the record is kept
    std::ofstream(dir_ + "/NODES.KR2", std::ios::binary).write(nodes.data(), std::streamsize(nodes.size()));
    AltX();
    const int code = Run([] {
      bbs::HomeDirectory() = "C:\\";
      ASSERT_TRUE(bbs::OpenBbsFiles(bbs::kConfigFile | bbs::kNodeFile));
      NextKey();
    });
    EXPECT_EQ(code, 0);
    std::ifstream in(dir_ + "/NODES.KR2", std::ios::binary);
    std::vector<char> after((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(after.size(), 256u);
    EXPECT_EQ(after.at(128 + 112), 'k');
    return uint8_t(after.at(128 + 111));
  }
};

TEST_F(AltXNodeTest, ActivityOneToFortyNineIsReset) { EXPECT_EQ(ActivityAfterAltX(7), 0); }
TEST_F(AltXNodeTest, ActivityFortyNineIsReset) { EXPECT_EQ(ActivityAfterAltX(49), 0); }
TEST_F(AltXNodeTest, ActivityFiftyIsKept) { EXPECT_EQ(ActivityAfterAltX(50), 50); }

// After a screenful the drawing asks; S stops it like ^C, C goes on.
class PagedDrawingTest : public UiTest, public ::testing::WithParamInterface<std::pair<const char*, int>> {};

TEST_P(PagedDrawingTest, LinesWritten) {
  Keys(GetParam().first);
  int linesWritten = 0;
  Run([&] {
    ClearRows(25);
    StoppableDrawing drawing;
    for (int i = 0; i < 30 && !OutputStopped(); ++i) {
      WriteLine("line " + std::to_string(i));
      ++linesWritten;
    }
  });
  EXPECT_EQ(linesWritten, GetParam().second);
  EXPECT_NE(vm_.screen().Dump().find("(C)ontinue, (S)top? "), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Answers, PagedDrawingTest,
                         ::testing::Values(std::pair{"xs", 24}, std::pair{"S", 24}, std::pair{"c", 30}),
                         [](const ::testing::TestParamInfo<std::pair<const char*, int>>& info) {
                           return std::string("Keys_") + info.param.first;
                         });

}  // namespace
}  // namespace install::testing

// Whole gridbane runs for a caller on COM1: a RIPscrip terminal that clicks
// the grid, and a plain terminal that gets the text screen as ANSI.
#include "tests/games/gridbane/program_fixture.h"
#include "tests/support/rip_commands.h"

namespace gridbane::testing {
namespace {

using GridbaneCaller = GridbaneRun;

constexpr char kStart[] = "<>Start Sweeping\\!";  // escaped for RIPscrip
constexpr char kEndScene[] = "|#|#|#\r\n";

// The cell pictures a screen sends: buttons of the cell styles' sizes,
// cell-sized and block-sized captures, and puts.
struct CellCommands {
  int buttons = 0, cellCaptures = 0, blockCaptures = 0, puts = 0;
  friend bool operator==(const CellCommands&, const CellCommands&) = default;
};
std::ostream& operator<<(std::ostream& o, const CellCommands& c) {
  return o << "{buttons " << c.buttons << ", cell captures " << c.cellCaptures << ", block captures " << c.blockCaptures
           << ", puts " << c.puts << "}";
}

// Decodes a two-digit MegaNum.
int Mega(const std::string& s, size_t at) {
  auto d = [](char c) { return c <= '9' ? c - '0' : c - 'A' + 10; };
  return d(s[at]) * 36 + d(s[at + 1]);
}

CellCommands CountCellCommands(const std::string& rip, const Geometry& geo) {
  CellCommands n;
  for (size_t p = rip.find("|1C"); p != std::string::npos; p = rip.find("|1C", p + 1)) {
    const int w = Mega(rip, p + 7) - Mega(rip, p + 3) + 1;
    if (w == geo.cw) ++n.cellCaptures;
    if (w == 4 * geo.cw) ++n.blockCaptures;
  }
  n.puts = Count(rip, "|1P");
  // A cell button is the one "|1U" after a cell style's "|1B", up to the
  // next style.
  for (size_t p = rip.find("|1U"); p != std::string::npos; p = rip.find("|1U", p + 1)) {
    const size_t style = rip.rfind("|1B", p);
    if (style == std::string::npos) continue;
    const int w = Mega(rip, style + 3), h = Mega(rip, style + 5);
    for (uint8_t s = 1; s <= 4; ++s)
      if (w == StyleWidth(s, geo) && h == StyleHeight(s, geo) && w > 1) {
        ++n.buttons;
        break;
      }
  }
  return n;
}

TEST_F(GridbaneCaller, FreshBoardIsOneButtonCopiedAndTiled) {
  struct Case {
    char key;
    uint8_t level;
    CellCommands want;
  };
  const Case cases[] = {
      {'N', 1, {1, 1, 1, 15 + 3}},
      {'I', 2, {1, 1, 1, 15 + 15}},
      {'E', 3, {1, 1, 1, 15 + 31}},
  };
  for (const Case& k : cases) {
    ReactiveCaller& c = Caller(true);
    c.On("Select A Skill Level:", std::string(1, k.key))
        .On(kStart, "\x1b")
        .On("Abort this Grid?", "Y")
        .On("Time", "\x1b", 1000);
    ASSERT_EQ(Run(kCallerArgs), 0);
    ASSERT_EQ(c.stepsFired(), 4u);
    const Geometry& geo = kGeometry[k.level - 1];
    // The cells come after the counter box's label.
    const std::string screen = c.Between(0, 1);
    EXPECT_EQ(CountCellCommands(screen.substr(screen.find("Mines")), geo), k.want) << k.key;
    EXPECT_EQ(Game().client.x0, kClientX[k.level - 1]);
    EXPECT_EQ(Game().client.y0, kClientY[k.level - 1]);
    EXPECT_EQ(Game().client.width, geo.cw * kLevels[k.level - 1].columns - 2);
    EXPECT_EQ(Game().client.height, geo.ch * kLevels[k.level - 1].rows - 2);
  }
}

const std::vector<std::string> kBottomMines{"........", "........", "........", "........",
                                            "........", "........", "**......", "********"};

TEST_F(GridbaneCaller, RedrawInPlaySendsOneButtonPerClassInOrder) {
  ReactiveCaller& c = Caller(true);
  c.On(kStart, "")                            // 0: the random board
      .On(kStart, ReportOn(1, 0, 0))          // 1: this board; uncover (0, 0)
      .Also(ReportOn(1, 0, 6, '\x0a'), 1000)  //    mark (0, 6)
      .Also("\x17", 2000)                     //    Ctrl-W
      .On(kStart, "\x1b")                     // 2: redrawn
      .On("Abort this Grid?", "Y")
      .On("Time", "\x1b", 1000);
  ASSERT_EQ(RunOn(kCallerArgs, 1, kBottomMines), 0);
  ASSERT_EQ(c.stepsFired(), 5u);
  const Minefield& f = Game().field;
  ASSERT_EQ(f.At(0, 6), kMarkedMine);
  ASSERT_EQ(f.At(0, 0), 0);

  // The classes present, in the order of the redraw, and their sizes.
  const uint8_t order[] = {
      kClassCovered, kClassMarked, kExploded, kShownMine, kShownWrongMark, 0, 1, 2, 3, 4, 5, 6, 7, 8};
  std::vector<std::string> labels;
  CellCommands want;
  int cells = 0;
  for (uint8_t cls : order) {
    int n = 0;
    uint8_t value = 0;
    for (int col = 0; col < 8; ++col)
      for (int row = 0; row < 8; ++row)
        if (CellClass(f.At(col, row)) == cls) ++n, value = f.At(col, row);
    if (n == 0) continue;
    labels.push_back(CellLabel(value));
    ++want.buttons;
    want.cellCaptures += n > 1;
    cells += n;
  }
  want.puts = cells - want.buttons;
  ASSERT_EQ(labels.size(), 7u);  // covered, marked, 0, 1, 2, 3, 4

  const std::string redraw = c.Between(1, 2);
  const std::string screen = redraw.substr(redraw.rfind("Mines"));
  EXPECT_EQ(CountCellCommands(screen, kGeometry[0]), want);
  // The buttons' labels come in the order of the classes.
  size_t at = 0;
  for (const std::string& l : labels) {
    size_t p = at;
    do {
      p = screen.find("00000000" + l, p + 1);
    } while (p != std::string::npos && screen[p + 8 + l.size()] != '|' && screen[p + 8 + l.size()] != '\r');
    ASSERT_NE(p, std::string::npos) << "button \"" << l << "\" missing or out of order";
    at = p;
  }
}

TEST_F(GridbaneCaller, TheTimeLeftButtonDoesNotLeaveItsStyleToTheCells) {
  // (0, 0) becomes a 1 (style 2 sent); a minute in, the time-left button
  // is redrawn in its own style, while the game waits for a command or
  // halfway through a pointer report; then (7, 7) opens an empty region,
  // whose first button must come with the cell style again.
  struct Case {
    const char* name;
    std::vector<std::pair<uint64_t, std::string>> sends;  // after the board, at ms
  };
  const std::string report = ReportOn(1, 7, 7);
  const Case cases[] = {
      {"waiting for a command", {{50, ReportOn(1, 0, 0)}, {65000, report}}},
      {"inside a pointer report", {{50, ReportOn(1, 0, 0)}, {2000, report.substr(0, 3)}, {65000, report.substr(3)}}},
  };
  for (const Case& k : cases) {
    ReactiveCaller& c = Caller(true);
    c.On(kStart, "").On(kStart, "");
    for (const auto& [at, bytes] : k.sends) c.Also(bytes, at);
    c.On("<>29 min", "")          // 2: the time-left button redrawn
        .On("|1U", "\x1b", 2000)  // 3: the next cell
        .On("Abort this Grid?", "Y")
        .On("Time", "\x1b", 1000);
    ASSERT_EQ(RunOn(kCallerArgs, 1, {"........", ".*......"}), 0) << k.name;
    ASSERT_EQ(c.stepsFired(), 6u) << k.name;
    ASSERT_EQ(Game().field.At(7, 7), 0) << k.name;
    const std::string after = c.Between(2, 3);
    const size_t style = after.find("|1B0N0D");  // style 2's 23 x 13 for a Novice cell
    ASSERT_NE(style, std::string::npos) << k.name << ": " << after;
    EXPECT_LT(style, after.rfind("|1U")) << k.name;
  }
}

TEST_F(GridbaneCaller, BlammoOnTheFirstAction) {
  ReactiveCaller& c = Caller(true);
  c.On(kStart, "")
      .On(kStart, ReportOn(1, 3, 3))
      .On("$ALARM$", "\x1b", 500)
      .On("Exit the Game?", "Y")
      .On("Time", "\x1b", 1000);
  ASSERT_EQ(RunOn(kCallerArgs, 1, {"*.......", "........", "........", "...*...."}), 0);
  ASSERT_EQ(c.stepsFired(), 5u);
  EXPECT_TRUE(Game().field.gameOver);
  EXPECT_EQ(Game().field.At(3, 3), kExploded);
  EXPECT_EQ(Game().field.At(0, 0), kShownMine);
  const std::string loss = c.Between(1, 2);
  EXPECT_NE(loss.find("<>Blammo\\!"), std::string::npos) << "the message escaped";
  EXPECT_EQ(loss.find("<>Blammo!"), std::string::npos);
  EXPECT_NE(loss.find("$PHASER$"), std::string::npos);
  EXPECT_LT(loss.find("$PHASER$"), loss.find("$BLIP$"));
  EXPECT_NE(c.Between(2, 3).find("Exit the Game?"), std::string::npos);
}

// The field of the timed wins: one mine left to mark at (2, 6), every
// safe cell cleared by the first action.
const std::vector<std::string> kOneMineToMark{"........", "........", "........", "........",
                                              "........", "........", "FF*.....", "FFFFFFFF"};

TEST_F(GridbaneCaller, WinAfterFortyTwoSecondsAndItsPlaceInTheTable) {
  for (const char* first : {"Test", "Other"}) {
    ReactiveCaller& c = Caller(true);
    c.On(kStart, "")
        .On(kStart, ReportOn(1, 0, 0))
        .Also(ReportOn(1, 2, 6, '\x0a'), 42050)     // Ctrl-J: the space bar's pointer report marks
        .On("<>You took 42 seconds", "\x1b", 1000)  // closes the table the win opened
        .Also("\x1b", 3000)                         // then asks to leave
        .On("Exit the Game?", "Y")
        .On("Time", "\x1b", 1000);
    ASSERT_EQ(RunOn({"-c1", "-s38400", "-t30", first, "Caller"}, 1, kOneMineToMark), 0) << first;
    ASSERT_EQ(c.stepsFired(), 5u) << first;
    EXPECT_NE(c.Between(2, 3).find("Time"), std::string::npos) << "the table after the win";
    const std::string win = c.Between(1, 3);
    EXPECT_NE(win.find("<>We have a winner\\!\\!\\!"), std::string::npos);
    EXPECT_EQ(Count(win, "$MUSIC$"), 3);
    EXPECT_LT(win.find("winner"), win.find("You took"));
    EXPECT_TRUE(Game().field.gameOver);
  }
  EXPECT_EQ(HiScorePlace(1, 1), (std::pair<uint8_t, int32_t>{0, 42}));
  EXPECT_EQ(HiScorePlace(1, 2), (std::pair<uint8_t, int32_t>{0, 42}));
  const std::string file = HiScoreBytes();
  EXPECT_EQ(file.substr(141 + 2, 11), "Test Caller") << "the earlier 42 stays first";
  EXPECT_EQ(file.substr(141 + 128 + 2, 12), "Other Caller");
}

// SyncTERM writes "$XY$" in hexadecimal but "$X$" and "$Y$" in decimal:
// the grid's click and the space bar's mark, as SyncTERM sends them from
// the board's mouse field and its invisible button, act on the cells under
// the pointer.
TEST_F(GridbaneCaller, ASyncTermCallerOpensACellAndMarksOneWithTheSpaceBar) {
  ReactiveCaller& c = Caller(true, "RIPSCRIP015410");
  std::string click, mark;
  const auto [x0, y0] = CellMiddle(1, 0, 0);
  const auto [x1, y1] = CellMiddle(1, 2, 6);
  c.On(kStart, "")
      .OnMade(kStart, [&, x0, y0](const std::string& got) { return click = kr::testing::SyncTermClick(got, x0, y0); })
      .AlsoMade([&, x1, y1](const std::string& got) { return mark = kr::testing::SyncTermHotKey(got, ' ', x1, y1); },
                2000)
      .On("<>You took", "\x1b", 1000)  // closes the table the win opened
      .Also("\x1b", 3000)
      .On("Exit the Game?", "Y")
      .On("Time", "\x1b", 1000);
  ASSERT_EQ(RunOn(kCallerArgs, 1, kOneMineToMark), 0);
  ASSERT_EQ(c.stepsFired(), 5u);
  char want[16];
  std::snprintf(want, sizeof want, "\x0b%04d:%04d", x0, y0);
  EXPECT_EQ(click, want);
  std::snprintf(want, sizeof want, "\x0a%04d:%04d", x1, y1);
  EXPECT_EQ(mark, want);
  EXPECT_EQ(Game().field.At(0, 0), 0) << "opened";
  EXPECT_TRUE(Game().field.gameOver) << "the mark of the last mine won";
  EXPECT_EQ(HiScorePlace(1, 1).first, 0);
  EXPECT_TRUE(kr::testing::OnlyCompatRip(c.received()));
}

TEST_F(GridbaneCaller, TextCallerPlaysWithTheCursor) {
  ReactiveCaller& c = Caller(false);
  c.On("Start Sweeping!", "")
      .On("Start Sweeping!", "\x1b[C \x1b[D\r", 1000)  // Right, SPACE marks (1, 0); Left, ENTER uncovers (0, 0)
      .Also("\x1b", 3000)
      .On("Abort this Grid?", "Y")
      .On("Time", "\x1b", 1000);
  ASSERT_EQ(RunOn(kCallerArgs, 1, kBottomMines), 0);
  ASSERT_EQ(c.stepsFired(), 4u);
  EXPECT_TRUE(Game().cursorShown);
  EXPECT_EQ(Game().field.At(1, 0), kWrongMark);
  EXPECT_EQ(Game().field.At(0, 0), 0);
  EXPECT_EQ(Game().field.At(7, 0), 0);
  // The caller's screen got the cells and the moving highlight as ANSI.
  const std::string play = c.Between(1, 2);
  EXPECT_NE(play.find("\x04"), std::string::npos);  // the mark's diamond
  // Right moved the highlight to (1, 0) at column 29, row 8: its covered
  // cell in the complemented colour (light yellow on red, blinking).
  const size_t moved = play.find("\x1b[8;29H");
  ASSERT_NE(moved, std::string::npos);
  EXPECT_NE(play.find("1;5;33;41m\xFA", moved), std::string::npos);
  EXPECT_EQ(play.find("|1"), std::string::npos) << "no RIPscrip to a text caller";
}

TEST_F(GridbaneCaller, ACompatTerminalGetsOnlyWhatItDraws) {
  // Every screen of the program for a compat terminal (vendor 10, as
  // SyncTERM), none with what SyncTERM or RIPtermJS lacks: the skill menu, each level's board, help, about, the high
  // scores, the exit question, a redraw in play, an explosion.
  ReactiveCaller& c = Caller(true, "RIPSCRIP015410");
  c.On("Select A Skill Level:", "I")
      .On(kStart, "H")
      .On("Kestrune Gridbane Help", "\x1b", 1000)
      .On(kStart, "A")
      .On("About Kestrune Gridbane", "\x1b", 1000)  // the box puts back what it covered
      .Also("S", 2000)
      .On("Time", "\x1b", 1000)
      .Also("N", 2000)
      .On("Select A Skill Level:", "E")
      .On(kStart, ReportOn(3, 5, 5))
      .Also(ReportOn(3, 6, 5, '\x0a'), 500)
      .Also("\x17", 1000)
      .On(kEndScene, "N", 1000)  // redrawn (in play or after an explosion)
      .On("Select A Skill Level:", "N")
      .On(kStart, "\x1b")
      .On("Abort this Grid?", "N")
      .Also("\x1b", 1000)
      .On("Abort this Grid?", "Y")
      .On("Time", "\x1b", 1000);
  ASSERT_EQ(Run(kCallerArgs), 0);
  ASSERT_EQ(c.stepsFired(), 14u);
  EXPECT_EQ(door::CallInfo().ripTerminal, door::RipTerminal::kCompat);
  EXPECT_TRUE(kr::testing::OnlyCompatRip(c.received()));
  EXPECT_GE(Count(c.received(), "|1P"), 30) << "cells are still copied through the clipboard";
}

}  // namespace
}  // namespace gridbane::testing

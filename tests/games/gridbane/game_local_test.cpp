// Whole gridbane runs in local mode: the sysop plays from the scripted
// keyboard and mouse, and the text screen shows the game.
#include <array>

#include "doorkit/rip/dialogs.h"
#include "tests/games/gridbane/program_fixture.h"

namespace gridbane::testing {
namespace {

constexpr char kQuit[] = "\x1bY\x1b";  // ESC, "Abort this Grid?" Yes, any key for the high scores

using GridbaneLocal = GridbaneRun;

using games::Attr;
constexpr uint8_t kCoveredAttr = Attr(1, 3);

// Mines along the bottom two rows' left end: everything above is one
// empty region.
const std::vector<std::string> kBottomMines{"........", "........", "........", "........",
                                            "........", "........", "**......", "********"};

TEST_F(GridbaneLocal, FreshBoardAndItsScreen) {
  Type("N" + std::string(kQuit));
  ASSERT_EQ(Run(kLocalArgs), 0);
  for (int r = 0; r < 8; ++r)
    for (int c = 0; c < 8; ++c) {
      EXPECT_EQ(GridCell(c, r).ch, 250) << c << "," << r;
      // The cursor cell (0, 0) shows highlighted: every bit of its colour complemented.
      EXPECT_EQ(GridCell(c, r).attr, c == 0 && r == 0 ? uint8_t(~kCoveredAttr) : kCoveredAttr) << c << "," << r;
    }
  EXPECT_EQ(TextAt(28 - 1, 8, 1), "\xB0");  // the field's shaded surround
  EXPECT_EQ(TextAt(12, 3, 1), "\xC9");
  EXPECT_EQ(CellAt(12, 3).attr, Attr(4, 1));
  EXPECT_EQ(TextAt(58, 4, 1), "\xDA");
  EXPECT_EQ(CellAt(58, 4).attr, Attr(4, 3));
  EXPECT_EQ(TextAt(64, 3, 6), "Novice");
  EXPECT_EQ(TextAt(60, 20, 14), "Mines Left: 10");
  EXPECT_NE(TextAt(60, 12, 13).find("High Scores"), std::string::npos);
  EXPECT_EQ(CellAt(60, 6).attr, Attr(14, 1));
  EXPECT_NE(TextAt(1, 23, 80).find("Game aborted."), std::string::npos);
  EXPECT_EQ(Game().field.minesLeft, 10);
  // gridbane's colours of the help box (green) and of the choice buttons.
  const door::LocalColourSet& lc = door::LocalColours();
  EXPECT_EQ((std::array<int, 4>{lc.helpWindow.insideFg, lc.helpWindow.insideBg, lc.helpWindow.frameFg,
                                lc.helpWindow.frameBg}),
            (std::array<int, 4>{0, 2, 15, 2}));
  EXPECT_EQ((std::array<int, 3>{lc.choiceButton.background, lc.choiceButton.text, lc.choiceButton.hotLetter}),
            (std::array<int, 3>{3, 0, 14}));
}

TEST_F(GridbaneLocal, EachLevelsGridSitsAtItsTextOrigin) {
  struct Case {
    char key;
    int column, row, columns, rows;
    const char* name;
    uint8_t below;  // under the grid: the shaded surround, or the box's frame
  };
  for (const Case& k : {Case{'N', 28, 8, 8, 8, "Novice", 176}, Case{'I', 23, 4, 16, 16, "Intermediate", 205},
                        Case{'E', 15, 4, 32, 16, "Expert", 205}}) {
    Type(std::string(1, k.key) + kQuit);
    ASSERT_EQ(Run(kLocalArgs), 0);
    int dots = 0;
    for (int r = 0; r < k.rows; ++r)
      for (int c = 0; c < k.columns; ++c) dots += CellAt(k.column + c, k.row + r).ch == 250;
    EXPECT_EQ(dots, k.columns * k.rows) << k.name;
    EXPECT_EQ(CellAt(k.column + k.columns, k.row).ch, 176) << k.name;  // the shaded surround
    EXPECT_EQ(CellAt(k.column, k.row + k.rows).ch, k.below) << k.name;
    EXPECT_NE(TextAt(58, 3, 19).find(k.name), std::string::npos) << k.name;
    char left[16];
    std::snprintf(left, sizeof left, "Mines Left: %2d", kLevels[size_t(k.key == 'N' ? 0 : k.key == 'I' ? 1 : 2)].mines);
    EXPECT_EQ(TextAt(60, 20, 14), left) << k.name;
  }
}

TEST_F(GridbaneLocal, EnterUncoversAndSpaceTogglesAMarkAtTheCursor) {
  struct Case {
    std::string keys;
    uint8_t value00;  // cell (0, 0) afterwards
    int16_t minesLeft;
  };
  const Case cases[] = {
      {"\r", 0, 10},          // uncovers the empty region
      {" ", kWrongMark, 9},   // marks
      {"  ", kCovered, 10},   // and unmarks
      {" \r", kCovered, 10},  // ENTER on a mark removes it
  };
  for (const Case& k : cases) {
    Type(k.keys + kQuit);
    ASSERT_EQ(RunOn(kLocalArgs, 1, kBottomMines), 0) << k.keys;
    EXPECT_EQ(Game().field.At(0, 0), k.value00) << k.keys;
    EXPECT_EQ(Game().field.minesLeft, k.minesLeft) << k.keys;
    EXPECT_TRUE(Game().cursorShown);
    const TextLook look = CellText(k.value00);
    EXPECT_EQ(GridCell(0, 0).ch, look.ch) << k.keys;
    EXPECT_EQ(GridCell(0, 0).attr, uint8_t(~look.attr)) << "the highlight stays on the cursor cell";
    char left[8];
    std::snprintf(left, sizeof left, "%2d", k.minesLeft);
    EXPECT_EQ(TextAt(72, 20, 2), left);
  }
  // After the region cleared, its border numbers show.
  EXPECT_EQ(Game().field.At(0, 5), kCovered);
}

TEST_F(GridbaneLocal, CursorKeysWrapEachAxisByItself) {
  struct Case {
    std::vector<uint8_t> scans;
    Cursor at;
  };
  const Case cases[] = {
      {{kScanLeft}, {7, 0}},             // column 0 -> 7 of the same row
      {{kScanUp}, {0, 7}},               // row 0 -> 7 of the same column
      {{kScanEnd, kScanRight}, {0, 0}},  // column 7 -> 0
      {{kScanPgDn, kScanDown}, {0, 0}},
      {{kScanRight, kScanRight, kScanDown, kScanEnd}, {7, 1}},
      {{kScanEnd, kScanPgDn, kScanHome}, {0, 7}},
      {{kScanPgDn, kScanRight, kScanPgUp}, {1, 0}},
  };
  for (const Case& k : cases) {
    Type("N");
    for (uint8_t s : k.scans) Press(s);
    Type(kQuit);
    ASSERT_EQ(Run(kLocalArgs), 0);
    EXPECT_EQ(Game().cursor, k.at);
    // Exactly one highlighted cell: the cursor's.
    int lit = 0;
    for (int r = 0; r < 8; ++r)
      for (int c = 0; c < 8; ++c) lit += GridCell(c, r).attr != kCoveredAttr;
    EXPECT_EQ(lit, 1);
    EXPECT_EQ(GridCell(k.at.c, k.at.r).attr, uint8_t(~kCoveredAttr));
  }
}

TEST_F(GridbaneLocal, MinesLeftBelowMinusNineShowsStars) {
  // Twenty marks: 10 - 20 = -10. Mark along rows 0 and 1, then row 2.
  std::string keys;
  for (int i = 0; i < 20; ++i) {
    keys += " ";
    keys += i % 8 == 7 ? "\x18" : "\x04";  // Ctrl-X down at a row's end, else Ctrl-D right
  }
  Type(keys + kQuit);
  ASSERT_EQ(RunOn(kLocalArgs, 1, kBottomMines), 0);
  EXPECT_EQ(Game().field.minesLeft, -10);
  EXPECT_EQ(TextAt(60, 20, 14), "Mines Left: **");
}

TEST_F(GridbaneLocal, ARedrawShowsMinesLeftWhateverItIs) {
  // Eleven marks leave -1, which a redraw (Ctrl-W) shows again.
  std::string keys;
  for (int i = 0; i < 11; ++i) keys += i % 8 == 7 ? " \x18" : " \x04";
  Type(keys + "\x17" + kQuit);
  ASSERT_EQ(RunOn(kLocalArgs, 1, kBottomMines), 0);
  EXPECT_EQ(Game().field.minesLeft, -1);
  EXPECT_EQ(TextAt(60, 20, 14), "Mines Left: -1");
}

TEST_F(GridbaneLocal, MouseButtonsUncoverAndMarkAndSpaceMarksUnderThePointer) {
  vm_.mouse().SetPresent(true);
  const Geometry& geo = kGeometry[0];
  auto click = [&](uint64_t at, uint16_t buttons, int c, int r) {
    vm_.At(pc::sim::Millis(at),
           [=, this] { vm_.mouse().Report(buttons, geo.textColumn - 1 + c, geo.textRow - 1 + r); });
    vm_.At(pc::sim::Millis(at + 200),
           [=, this] { vm_.mouse().Report(0, geo.textColumn - 1 + c, geo.textRow - 1 + r); });
  };
  click(1000, 2, 5, 5);  // right button: mark
  click(2000, 1, 0, 0);  // left button: uncover
  vm_.At(pc::sim::Millis(2500), [&] { vm_.mouse().Report(0, geo.textColumn - 1 + 1, geo.textRow - 1 + 6); });
  vm_.At(pc::sim::Millis(3000), [this] { Type(" "); });  // SPACE marks the cell under the pointer
  vm_.At(pc::sim::Millis(4000), [this] { Type(kQuit); });
  ASSERT_EQ(RunOn(kLocalArgs, 1, kBottomMines), 0);
  EXPECT_FALSE(Game().cursorShown);
  EXPECT_EQ(Game().field.At(5, 5), kWrongMark);
  EXPECT_EQ(Game().field.At(0, 0), 0);
  EXPECT_EQ(Game().field.At(1, 6), kMarkedMine);
  EXPECT_EQ(Game().field.minesLeft, 8);
}

TEST_F(GridbaneLocal, TheClockCountsOnlyPlayAcrossTwoDialogs) {
  // One mine left unmarked at (2, 6); the first ENTER clears every safe
  // cell. 10 s of play, a 30 s help box, 5 s of play, the high scores for
  // 2 s, 3 s of play, then the mark that wins: 18 s.
  const std::vector<std::string> rows{"........", "........", "........", "........",
                                      "........", "........", "FF*.....", "FFFFFFFF"};
  auto at = [&](uint64_t s, std::string keys) { vm_.At(pc::sim::Seconds(s), [this, keys] { Type(keys); }); };
  at(1, "\r");
  vm_.At(pc::sim::Seconds(5), [this] {
    for (int i = 0; i < 6; ++i) Press(kScanDown);
    Press(kScanRight);
    Press(kScanRight);
  });
  at(11, "H");
  at(41, "\x1b");
  at(46, "S");
  at(48, "\x1b");
  at(51, " ");
  at(60, "\x1b");       // the table after the win
  at(62, "\x1bY\x1b");  // "Exit the Game?", then the closing table
  ASSERT_EQ(RunOn(kLocalArgs, 1, rows), 0);
  EXPECT_TRUE(Game().field.gameOver);
  EXPECT_EQ(HiScorePlace(1, 1), (std::pair<uint8_t, int32_t>{0, 18}));
  EXPECT_NE(TextAt(1, 23, 80).find("Exiting program."), std::string::npos);
}

TEST_F(GridbaneLocal, NobodyAtTheKeyboardEndsTheGameWithoutTheHighScores) {
  Type("N");
  vm_.At(pc::sim::Seconds(15 * 60), [] { pc::rt::Halt(99); });
  ASSERT_EQ(Run(kLocalArgs), 0);
  EXPECT_LT(vm_.clock().Now(), pc::sim::Seconds(6 * 60));
  EXPECT_NE(TextAt(1, 23, 80).find("Game aborted."), std::string::npos);
}

}  // namespace
}  // namespace gridbane::testing

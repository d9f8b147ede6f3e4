// gridbane's fixed texts and table lines.
#include <gtest/gtest.h>

#include "doorkit/files/fields.h"
#include "games/gridbane/game.h"
#include "games/gridbane/play.h"

namespace gridbane {
namespace {

TEST(GridbaneTexts, HelpLinesAndHighScoreLine) {
  ASSERT_EQ(HelpLines().size(), 21u);
  // Besides the width limit of 69, the exact checks at indexes 4, 16 and 20 catch a line added or
  // dropped, which would shift the ones after it.
  for (const std::string& l : HelpLines()) EXPECT_LE(l.size(), 69u) << l;
  EXPECT_EQ(HelpLines()[4], "");
  EXPECT_EQ(HelpLines()[16], "You can also \"clear around\" an uncovered number square whose mine has");
  EXPECT_EQ(HelpLines()[20], "button. All the unmarked squares around the 1 will be uncovered.");
  EXPECT_EQ(std::string(kHiScoreHeader), "Name" + std::string(43, ' ') + "Time");
  door::HiScoreEntry e;
  door::PutLongint(e.gameData.data(), 0, 42);
  EXPECT_EQ(HiScoreColumns(e), "     42");
  // The padding shrinks but the number is not cut: 42 has five spaces in front, 12345 has three,
  // so the text grows from seven to eight characters.
  door::PutLongint(e.gameData.data(), 0, 12345);
  EXPECT_EQ(HiScoreColumns(e), "   12345");
}

TEST(GridbaneTexts, CellLooksAndLabels) {
  struct Case {
    uint8_t value;
    uint8_t ch, attr, style;
    const char* label;
  };
  // Covered cells look the same with or without a mine, and so do right and wrong marks, so the
  // screen gives nothing away. A shown wrong mark is drawn as X, yet its label is a star.
  const Case cases[] = {
      {kCovered, 250, 0x31, 1, ""},
      {kCoveredMine, 250, 0x31, 1, ""},
      {kMarkedMine, 4, 0x34, 1, "<>\x04"},
      {kWrongMark, 4, 0x34, 1, "<>\x04"},
      {0, ' ', 0x07, 2, "<> "},
      {3, '3', 0x0C, 2, "<>3"},
      {8, '8', 0x06, 2, "<>8"},
      {kExploded, '*', 0x49, 3, "<>*"},
      {kShownMine, '*', 0x0C, 4, "<>*"},
      {kShownWrongMark, 'X', 0x0C, 4, "<>*"},
  };
  for (const Case& k : cases) {
    EXPECT_EQ(CellText(k.value).ch, k.ch) << int(k.value);
    EXPECT_EQ(CellText(k.value).attr, k.attr) << int(k.value);
    EXPECT_EQ(CellStyle(k.value), k.style) << int(k.value);
    EXPECT_EQ(CellLabel(k.value), k.label) << int(k.value);
  }
  // Button sizes and insets of the styles for a 25 x 15 cell.
  const Geometry& g = kGeometry[0];
  // A button is the cell less its inset on both sides: style 1 gives 25 - 2*2 = 21 by 15 - 2*2 =
  // 11.
  EXPECT_EQ(StyleWidth(1, g), 21);
  EXPECT_EQ(StyleHeight(1, g), 11);
  EXPECT_EQ(StyleWidth(3, g), 25);
  EXPECT_EQ(StyleHeight(4, g), 13);
  EXPECT_EQ(StyleInset(1), 2);
  EXPECT_EQ(StyleInset(2), 1);
  EXPECT_EQ(StyleInset(3), 0);
}

TEST(GridbaneTexts, PointerReportsPickTheCellFromTheClient) {
  GameState g;
  g.client = {194, 111, 198, 118};
  EXPECT_EQ(CellAtPixel(g, 194, 111), (Selection{0, 0}));
  // The far corner of cell (7, 7) is pixel (393, 230): 199 / 25 and 119 / 15 both give 7 in whole
  // numbers.
  EXPECT_EQ(CellAtPixel(g, 194 + 25 * 7 + 24, 111 + 15 * 7 + 14), (Selection{7, 7}));
  EXPECT_EQ(CellAtPixel(g, 193, 120), (Selection{}));  // left of the grid
  EXPECT_EQ(CellAtPixel(g, 200, 100), (Selection{}));  // above it
}

}  // namespace
}  // namespace gridbane

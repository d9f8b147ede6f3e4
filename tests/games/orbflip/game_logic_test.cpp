// The turn loop's decisions without a screen: cursor wrap, the key table,
// typed coordinates, the RIP mouse report and the local click.
#include <gtest/gtest.h>

#include <string>

#include "games/orbflip/game.h"
#include "games/orbflip/play.h"

namespace orbflip {
namespace {

TEST(OrbflipCursor, WrapsIntoTheNextRowOrColumn) {
  struct Case {
    Cursor from;
    int dx, dy;
    Cursor to;
  };
  const Case cases[] = {
      {{3, 5}, 0, 0, {3, 5}},  {{3, 5}, +1, 0, {4, 5}}, {{8, 4}, +1, 0, {1, 5}}, {{8, 8}, +1, 0, {1, 1}},
      {{1, 1}, -1, 0, {8, 8}}, {{1, 5}, -1, 0, {8, 4}}, {{5, 1}, 0, -1, {4, 8}}, {{1, 1}, 0, -1, {8, 8}},
      {{5, 8}, 0, +1, {6, 1}}, {{8, 8}, 0, +1, {1, 1}}, {{4, 4}, 0, +1, {4, 5}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(WrapCursor(c.from, c.dx, c.dy), c.to)
        << "from (" << c.from.x << ", " << c.from.y << ") by (" << c.dx << ", " << c.dy << ")";
  }
}

TEST(OrbflipKeys, EveryKeyOfTheTable) {
  struct Case {
    uint8_t key;
    Command command;
  };
  const Case cases[] = {
      {0, Command::kNothing},      {'A', Command::kAbout},      {'H', Command::kHelp},
      {'I', Command::kHints},      {'N', Command::kNew},        {23, Command::kRedraw},
      {'S', Command::kScores},     {200, Command::kUp},         {5, Command::kUp},
      {208, Command::kDown},       {24, Command::kDown},        {203, Command::kLeft},
      {19, Command::kLeft},        {205, Command::kRight},      {4, Command::kRight},
      {13, Command::kEnter},       {27, Command::kEscape},      {'Q', Command::kEscape},
      {11, Command::kMouseReport}, {'3', Command::kCoordinate}, {'Z', Command::kCoordinate},
      {187, Command::kCoordinate}, {'a', Command::kCoordinate},
  };
  for (const Case& c : cases) EXPECT_EQ(CommandFor(c.key), c.command) << "key " << int(c.key);
}

TEST(OrbflipKeys, TypedSquareIsRowThenColumn) {
  struct Case {
    std::string keys;
    Selection result;
  };
  const Case cases[] = {
      {"35", {5, 3}},  // column 5 of row 3
      {"3", {-1, 3}},  // half typed
      {"39", {-1, -1}}, {"0", {-1, -1}}, {"9", {-1, -1}},  {"3Z", {-1, -1}},
      {"81", {1, 8}},   {"18", {8, 1}},  {"395", {-1, 5}},  // a new row after the clear
      {"3/", {-1, -1}},                                     // below '1'
  };
  for (const Case& c : cases) {
    Selection s;
    for (char k : c.keys) TypeCoordinate(s, uint8_t(k));
    EXPECT_EQ(s, c.result) << c.keys;
  }
  // A complete selection: a third digit moves the column again.
  Selection s{5, 3};
  TypeCoordinate(s, '7');
  EXPECT_EQ(s, (Selection{7, 3}));
}

TEST(OrbflipKeys, MouseReportFromTheBoardOrigin) {
  struct Case {
    std::string text;
    Selection result;
    size_t consumed;
  };
  const Case cases[] = {
      {"0300:0150", {5, 4}, 9},   {"0142:0067", {1, 1}, 9},
      {"0443:0272", {8, 8}, 9},   {"0446:0275", {9, 9}, 9},  // past the board: validation clears it
      {"0100:0050", {0, 1}, 9},                              // left of the origin: truncation towards zero gives 0
      {"03x0:0150", {-1, -1}, 3},                            // stops at the letter
      {"0300;0150", {-1, -1}, 5},                            // stops at the wrong separator
      {"0300:015", {-1, -1}, 9},                             // short: the next byte (ESC) is out of place
  };
  for (const Case& c : cases) {
    size_t at = 0;
    Selection s = ParseMouseReport(
        [&]() -> uint8_t { return at < c.text.size() ? uint8_t(c.text[at++]) : (at++, uint8_t(27)); }, 142, 67);
    EXPECT_EQ(s, c.result) << c.text;
    EXPECT_EQ(at, c.consumed) << c.text;
  }
  Selection outside{9, 9};
  Validate(outside);
  EXPECT_EQ(outside, Selection{});
  Selection zero{0, 3};
  Validate(zero);
  EXPECT_EQ(zero, Selection{});
  Selection fine{8, 1};
  Validate(fine);
  EXPECT_EQ(fine, (Selection{8, 1}));
}

TEST(OrbflipKeys, LocalClickOnTheTextBoard) {
  struct Case {
    int column, row;
    Selection result;
  };
  const Case cases[] = {
      {15, 5, {1, 1}},  {16, 5, {1, 1}}, {50, 19, {8, 8}},
      {35, 11, {5, 4}}, {13, 4, {1, 1}},  // the frame left of square 1: truncation towards zero
      {54, 21, {9, 9}},                   // right of and below the board
  };
  for (const Case& c : cases) EXPECT_EQ(SquareAtCell(c.column, c.row), c.result) << c.column << "," << c.row;
}

TEST(OrbflipTexts, HelpLinesAndHighScoreLine) {
  ASSERT_EQ(HelpLines().size(), 21u);
  for (const std::string& l : HelpLines()) EXPECT_LE(l.size(), 67u) << l;
  EXPECT_EQ(HelpLines()[3], "  (1) Move the pointer to a free square and click or press ENTER.");
  EXPECT_EQ(HelpLines()[17], "button.  If no legal are moves available, your turn is skipped.");
  EXPECT_EQ(HiScoreTitle(2), "Intermediate High Scores");
  EXPECT_EQ(std::string(kHiScoreHeader), "Name" + std::string(41, ' ') + "Pieces");
  door::HiScoreEntry e;
  e.name = "Ann";
  e.gameData[0] = 7;
  EXPECT_EQ(HiScoreColumns(e), "      7");
}

}  // namespace
}  // namespace orbflip

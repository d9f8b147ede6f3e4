// The pick list: centring, hot letters, the wrap of the cursor keys, the
// row-24 zone and the mouse.
#include "install/picklist.h"

#include <gtest/gtest.h>

#include "install/screen.h"
#include "ui_fixture.h"

namespace install::testing {
namespace {

class PickListTest : public UiTest {
 public:
  // Kept in the fixture, not in Choose, so a test can still look at the padded items and the width
  // after the list has closed.
  PickList menu;
  PickListTest() {
    for (const char* item :
         {"A. Install New System", "B. Install Update", "C. File Creation Only", "D. Install Utilities"})
      menu.Add(item);
  }
  // The main menu at row 7, item `start` selected; the result.
  int Choose(int start = 1, const std::function<void()>& before = {}) {
    // Goes in as the item highlighted first and comes back as the choice: 1 to 4, or 0 for leaving
    // without one.
    int selection = start;
    returned = false;
    exitCode = Run([&] {
      ClearRows(25);
      if (before) before();
      GotoRowCol(7, 1);
      RunPickList(menu, selection);
      returned = true;
    });
    return selection;
  }
  bool returned = false;
  int exitCode = -1;
};

// Items are 21 + 4 columns wide: from column (78 - 25) div 2 = 26, rows 8..11.
constexpr int kCol = 26;

struct PickCase {
  const char* name;
  std::function<void(UiTest&)> input;
  int start;
  int expected;
};

class PickKeysTest : public PickListTest, public ::testing::WithParamInterface<PickCase> {};

// The input is given before the list opens. A hot letter chooses at once, so "c" gives 3 without
// Enter, while moving keys need Enter after them: two spaces from item 2 pass 3 and stop at 4.
// Item n lies on row 7 + n, so a click on row 9 takes item 2.
TEST_P(PickKeysTest, Selection) {
  vm_.mouse().SetPresent(true);
  GetParam().input(*this);
  EXPECT_EQ(Choose(GetParam().start), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, PickKeysTest,
    ::testing::Values(PickCase{"c", [](UiTest& t) { t.Keys("c"); }, 1, 3},
                      PickCase{"EIgnored", [](UiTest& t) { t.Keys("E1\r"); }, 1, 1},
                      PickCase{"UpFromFirst", [](UiTest& t) { t.Press(scan::kUp).Keys("\r"); }, 1, 4},
                      PickCase{"BackspaceFromFirst", [](UiTest& t) { t.Keys("\b\r"); }, 1, 4},
                      PickCase{"DownFromLast", [](UiTest& t) { t.Press(scan::kDown).Keys("\r"); }, 4, 1},
                      PickCase{"SpaceSpace", [](UiTest& t) { t.Keys("  \r"); }, 2, 4},
                      PickCase{"Enter", [](UiTest& t) { t.Keys("\r"); }, 2, 2},
                      PickCase{"Esc", [](UiTest& t) { t.Keys("\x1b"); }, 2, 0},
                      PickCase{"F1", [](UiTest& t) { t.Press(scan::kF1); }, 2, 0},
                      PickCase{"ClickItem", [](UiTest& t) { t.Click(9, 30); }, 1, 2},
                      PickCase{"ClickRow24", [](UiTest& t) { t.Click(24, 70); }, 1, 0},
                      PickCase{"RightButton", [](UiTest& t) { t.Click(9, 30, pc::bios::kRightButton); }, 1, 0},
                      PickCase{"ClickNowhere", [](UiTest& t) { t.Click(3, 3).Keys("\r"); }, 3, 3}),
    [](const ::testing::TestParamInfo<PickCase>& i) { return std::string(i.param.name); });

TEST_F(PickListTest, ItemsAreCentredWithTheSelectionHighlighted) {
  std::string rows[5];
  uint8_t lit[2][4] = {};
  // Samples the screen while the list is still open: this first sample falls before Up is acted
  // on, the second after it, as the expected colours show.
  vm_.At(pc::sim::Ticks(2) - 1, [&] {
    for (int i = 0; i < 4; ++i) rows[i] = Text(8 + i);
    rows[4] = Text(24);
    for (int i = 0; i < 4; ++i) lit[0][i] = Attr(8 + i, kCol);
  });
  vm_.At(pc::sim::Ticks(3) - 1, [&] {
    // Column 50, the item's last, where the first sample took column 26: the highlight has to
    // cover the padding at both ends.
    for (int i = 0; i < 4; ++i) lit[1][i] = Attr(8 + i, kCol + 24);
  });
  Press(scan::kUp).Keys("\x1b");
  EXPECT_EQ(Choose(), 0);
  EXPECT_EQ(rows[0], std::string(kCol - 1, ' ') + "  A. Install New System  " + std::string(30, ' '));
  EXPECT_EQ(rows[1].substr(kCol - 1, 25), "  B. Install Update      ");
  EXPECT_EQ(rows[3].substr(kCol - 1, 25), "  D. Install Utilities   ");
  // These 37 characters are centred like the items: (78 - 37) div 2 = 20, index 19 in the row
  // string.
  EXPECT_EQ(rows[4].substr(19, 37), "  Press ESC or Right Button to Exit  ");
  EXPECT_EQ(Attr(24, 20), kColour10);
  EXPECT_EQ(lit[0][0], kHighlight);
  EXPECT_EQ(lit[0][1], kNormal);
  // Up on item 1: item 4 is highlighted, item 1 back to normal.
  EXPECT_EQ(lit[1][0], kNormal);
  EXPECT_EQ(lit[1][3], kHighlight);
  EXPECT_EQ(menu.width, 21);
}

TEST_F(PickListTest, ItemZonesAreNotThereWhenFiftyZonesAreRegistered) {
  vm_.mouse().SetPresent(true);
  // A click on item 2 hits no zone and is ignored; Enter takes item 1.
  Click(9, 30).Keys("\r");
  const int got = Choose(1, [] {
    // Codes 200 to 249 share one cell on row 25, so the click on row 9 cannot hit them either.
    for (int i = 0; i < 50; ++i) door::AddHotRegionRect(CurrentZones(), uint16_t(200 + i), 25, 1, 25, 1, "", "");
  });
  EXPECT_EQ(got, 1);
}

TEST_F(PickListTest, TheZoneListComesBackAsItWas) {
  Keys("\r");
  Run([&] {
    ClearRows(25);
    door::AddHotRegionRect(CurrentZones(), kZoneCancel, 22, 30, 22, 50, "", "");
    GotoRowCol(7, 1);
    int selection = 1;
    RunPickList(menu, selection);
    // Checked inside the run, right after the list closes: its own zones must be gone and the one
    // registered before it must remain.
    EXPECT_EQ(CurrentZones().count, 1);
    EXPECT_EQ(CurrentZones().regions[0].code, kZoneCancel);
  });
}

TEST_F(PickListTest, ShownAgainItKeepsItsItemsAndWidth) {
  Keys("\r").Keys("d");
  int second = 0;
  Run([&] {
    for (int pass = 0; pass < 2; ++pass) {
      ClearRows(25);
      GotoRowCol(7, 1);
      int selection = 2;
      RunPickList(menu, selection);
      second = selection;
    }
  });
  EXPECT_EQ(second, 4);
  EXPECT_EQ(menu.width, 21);
  // The padding is stored in the item itself, to width + 4 = 25 characters. Padding it again on
  // the second showing would widen the list and shift it from column 26.
  EXPECT_EQ(menu.items[1], "  B. Install Update      ");
  EXPECT_EQ(Text(9).substr(kCol - 1, 25), "  B. Install Update      ");
}

TEST_F(PickListTest, AltXAtTheMenuEndsWithCodeZeroAndAClearedScreen) {
  Press(scan::kDown).AltX();
  Choose();
  EXPECT_EQ(exitCode, 0);
  // Alt-X ends the program from within RunPickList, so the assignment after that call in Choose is
  // not reached.
  EXPECT_FALSE(returned);
  for (int r = 1; r <= 25; ++r) EXPECT_EQ(Text(r), std::string(80, ' ')) << r;
}

}  // namespace
}  // namespace install::testing

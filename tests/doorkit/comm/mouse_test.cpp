/*
 * Tests the mouse unit and the clickable screen regions. Most mouse tests run against a fake
 * driver on int 33h that counts its calls: MouseStart sets up the shared state returned by
 * Mouse(), MousePoll turns driver readings into a pending click, and TakeMouseClick collects it.
 * One test uses the simulated machine's own driver instead. The region tests draw rectangles by
 * cursor position or by coordinates, then ask which code or key a clicked cell belongs to. Time
 * moves only when a test advances the virtual machine.
 */
#include "doorkit/comm/mouse.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "doorkit/startup/profile.h"
#include "pc/runtime/console.h"
#include "pc/sim/virtual_machine.h"

namespace door {
namespace {

constexpr uint64_t kTick = pc::kUnitsPerTick;

// A mouse driver on int 33h that reports what the test sets and counts the
// calls of each function.
class FakeMouse {
 public:
  // The hook is the last member, so the fields its handler uses are initialised before it is
  // installed and still exist while it is removed.
  explicit FakeMouse(pc::Machine& m)
      : hook_(m, 0x33, [this](pc::Regs& r) {
          // Counted before the check for presence and before AX is overwritten, so the key is the
          // function asked for, even when no driver answers.
          ++calls[r.ax];
          // All registers go back unchanged: AX stays 0 after function 0, which means that there
          // is no driver.
          if (!present) return;
          switch (r.ax) {
            case 0:
              r.ax = 0xFFFF;
              r.bx = 2;
              break;
            case 3:
              r.bx = buttons;
              r.cx = x;
              r.dx = y;
              break;
            default:
              break;
          }
        }) {}
  bool present = true;
  uint16_t buttons = 0, x = 320, y = 96;
  std::map<uint16_t, int> calls;

 private:
  pc::VectorHook hook_;
};

class MouseTest : public ::testing::Test {
 protected:
  // Declared before the fake, whose hook sits on this machine and has to be removed first.
  pc::sim::VirtualMachine vm;
  FakeMouse fake{vm.machine()};
};

TEST_F(MouseTest, PointerHeldBackUntilTheMouseMoves) {
  MouseStart();
  EXPECT_TRUE(Mouse().present);
  EXPECT_EQ(fake.calls[0], 1);
  EXPECT_EQ(Mouse().startX, 320);
  EXPECT_EQ(Mouse().startY, 96);

  MouseShow();
  MouseHide();  // a pair before the first move never reaches the driver
  MouseShow();
  MouseShow();
  EXPECT_EQ(fake.calls[1], 0);
  EXPECT_EQ(fake.calls[2], 0);
  // Show, hide, show, show: 1, 0, 1, 2. The requests are counted although the driver has heard
  // none of them.
  EXPECT_EQ(Mouse().showCount, 2);

  EXPECT_FALSE(MousePoll());  // not moved yet
  EXPECT_EQ(fake.calls[1], 0);
  // Eight units are one text cell. The poll returns false because no button is down, yet the
  // movement alone releases the pointer.
  fake.x += 8;
  EXPECT_FALSE(MousePoll());
  EXPECT_FALSE(Mouse().pointerHeldBack);
  EXPECT_EQ(fake.calls[1], 2);  // once for each show request so far
  fake.x -= 8;                  // back at the start: still shown
  MousePoll();
  EXPECT_EQ(fake.calls[1], 2);

  MouseShow();
  MouseHide();
  // Once released, requests go straight through: the two replayed shows plus this one make 3.
  EXPECT_EQ(fake.calls[1], 3);
  EXPECT_EQ(fake.calls[2], 1);
  // The count stands at 2 here; five hides must stop at 0 and not run to -3.
  for (int i = 0; i < 5; ++i) MouseHide();
  EXPECT_EQ(Mouse().showCount, 0);
}

TEST_F(MouseTest, WithoutADriverNothingIsAsked) {
  fake.present = false;
  MouseStart();
  EXPECT_FALSE(Mouse().present);
  fake.buttons = 1;
  EXPECT_FALSE(MousePoll());
  MouseShow();
  MouseHide();
  // Recognisable values, so it shows if ReadMouseNow writes to the click without a driver.
  MouseClick click{7, 8, 1};
  ReadMouseNow(click);
  EXPECT_EQ(click.row, 7);
  EXPECT_EQ(click.column, 8);
  EXPECT_EQ(fake.calls[1] + fake.calls[2] + fake.calls[3], 0);
}

TEST_F(MouseTest, HeldButtonRepeatsAfterTwelveTicksThenEveryTick) {
  MouseStart();
  fake.buttons = 1;
  std::vector<int> clickTicks;
  for (int t = 0; t < 20; ++t) {
    // Two polls a tick: a held button gives at most one click per tick.
    for (int poll = 0; poll < 2; ++poll) {
      if (MousePoll()) {
        MouseClick c;
        // The click has to be taken, since an untaken one makes every later poll return true and
        // would hide the repeat timing.
        TakeMouseClick(c);
        clickTicks.push_back(t);
      }
    }
    vm.Advance(kTick);
  }
  // The press clicks at tick 0, ticks 1 to 11 are silent, and from 12 on there is one click a
  // tick, despite two polls.
  EXPECT_EQ(clickTicks, (std::vector<int>{0, 12, 13, 14, 15, 16, 17, 18, 19}));

  // Released: the repeat starts over and the next press clicks at once.
  fake.buttons = 0;
  EXPECT_FALSE(MousePoll());
  EXPECT_EQ(Mouse().repeatInterval, 0);
  EXPECT_EQ(Mouse().repeatCount, 0);
  fake.buttons = 2;
  EXPECT_TRUE(MousePoll());
  EXPECT_EQ(Mouse().click.button, 2);
  // A click not yet taken stays pending while the button is held.
  vm.Advance(kTick);
  EXPECT_TRUE(MousePoll());
  MouseClick c;
  TakeMouseClick(c);
  EXPECT_FALSE(Mouse().clickPending);
  EXPECT_FALSE(MousePoll());  // still inside the 12-tick interval
}

// A cell is 8 by 8 units and cells count from 1: x 639 gives 639 / 8 + 1 = 80, y 199 gives 25.
// Buttons are bits, and with both down (3) the right one wins as button 2. Row 0 in a case stands
// for no click.
TEST_F(MouseTest, DriverCoordinatesToTextCells) {
  struct Case {
    uint16_t x, y, buttons, row, column, button;
  };
  const Case cases[] = {
      {0, 0, 1, 1, 1, 1},  {639, 199, 1, 25, 80, 1}, {8, 8, 2, 2, 2, 2},
      {7, 15, 3, 2, 1, 2}, {100, 50, 4, 0, 0, 0},  // middle button alone: no click
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.x << "," << c.y << " buttons " << c.buttons);
    // Starts afresh for each case: no time passes between them, so a button still held from the
    // case before would fall into the 12-tick wait.
    MouseStart();
    fake.x = c.x;
    fake.y = c.y;
    fake.buttons = c.buttons;
    bool clicked = MousePoll();
    EXPECT_EQ(clicked, c.row != 0);
    if (clicked) {
      MouseClick got;
      TakeMouseClick(got);
      EXPECT_EQ(got.row, c.row);
      EXPECT_EQ(got.column, c.column);
      EXPECT_EQ(got.button, c.button);
    }
    // ReadMouseNow reads the same cell at once, button 1 when none is down.
    MouseClick now;
    ReadMouseNow(now);
    EXPECT_EQ(now.row, c.y / 8 + 1);
    EXPECT_EQ(now.column, c.x / 8 + 1);
    // Buttons 3 contains bit 2 and gives 2; buttons 4 does not and gives 1, although the same
    // state produced no click.
    EXPECT_EQ(now.button, (c.buttons & 2) ? 2 : 1);
  }
}

TEST_F(MouseTest, ReadMouseNowLeavesClickAndRepeatAlone) {
  MouseStart();
  fake.buttons = 1;
  ASSERT_TRUE(MousePoll());
  // A copy to compare with, taken while the click is pending.
  MouseState before = Mouse();
  fake.x = 16;
  fake.y = 24;
  fake.buttons = 0;
  MouseClick now;
  ReadMouseNow(now);
  // y 24 is row 24 / 8 + 1 = 4 and x 16 is column 3, while the pending click keeps its old cell.
  EXPECT_EQ(now.row, 4);
  EXPECT_EQ(now.column, 3);
  EXPECT_EQ(now.button, 1);
  EXPECT_TRUE(Mouse().clickPending);
  EXPECT_EQ(Mouse().click.row, before.click.row);
  EXPECT_EQ(Mouse().repeatCount, before.repeatCount);
  EXPECT_EQ(Mouse().pointerHeldBack, before.pointerHeldBack);
  EXPECT_EQ(fake.calls[1], 0);
}

TEST_F(MouseTest, DriverResetAgainAtExit) {
  int code = vm.Run({"C:\\DOOR.EXE", {}}, [] { MouseStart(); });
  EXPECT_EQ(code, 0);
  // One reset comes from MouseStart, the other from the exit of the program run by vm.Run.
  EXPECT_EQ(fake.calls[0], 2);
}

TEST(MouseOnTheMachine, PointerShownByTheBiosDriverOnceMoved) {
  pc::sim::VirtualMachine vm;
  vm.mouse().SetPresent(true);
  MouseStart();
  MouseShow();
  EXPECT_FALSE(vm.mouse().PointerVisible());
  // Moves without a button: that is enough to show the pointer.
  vm.mouse().Report(0, 3, 4);
  MousePoll();
  EXPECT_TRUE(vm.mouse().PointerVisible());
  // This driver is given cells counted from 0, so 79, 24 must arrive as column 80, row 25.
  vm.mouse().Report(pc::bios::kLeftButton, 79, 24);
  ASSERT_TRUE(MousePoll());
  EXPECT_EQ(Mouse().click.row, 25);
  EXPECT_EQ(Mouse().click.column, 80);
}

// ---- hot regions ----

class HotRegionTest : public ::testing::Test {
 protected:
  // The profile outlives the fixture, and one test switches to the installer's, so the standard
  // one is put back for the tests that follow.
  ~HotRegionTest() override { SetProfile(StandardDoorProfile()); }
  // A region drawn from the cursor at (row1, col1) to (row2, col2).
  void Draw(uint16_t code, int row1, int col1, int row2, int col2, const char* key = "K") {
    // GotoXY takes the column first, Draw the row first.
    pc::rt::GotoXY(col1, row1);
    BeginHotRegion(list, code, key, "label");
    pc::rt::GotoXY(col2, row2);
    EndHotRegion(list);
  }
  static MouseClick At(uint16_t row, uint16_t column) { return MouseClick{row, column, 1}; }

  pc::sim::VirtualMachine vm;
  HotRegionList list;
};

TEST_F(HotRegionTest, ClicksInsideAndOutsideAndReversedCorners) {
  Draw(7, 3, 10, 5, 20, "Q");
  Draw(8, 12, 40, 10, 30, "W");  // bottom-right to top-left
  // Drawn from (12, 40) to (10, 30): ending the region must sort the corners, or no click could
  // fall inside.
  const HotRegion& r = list.regions[1];
  EXPECT_EQ(r.topRow, 10);
  EXPECT_EQ(r.bottomRow, 12);
  EXPECT_EQ(r.leftColumn, 30);
  EXPECT_EQ(r.rightColumn, 40);

  struct Case {
    uint16_t row, column, code;
  };
  // Border cells belong to the region and the cells just beyond do not; code 0 means no region was
  // hit.
  const Case cases[] = {
      {3, 10, 7}, {5, 20, 7},  {4, 15, 7},  {2, 15, 0},  {6, 15, 0},  {4, 9, 0},
      {4, 21, 0}, {10, 30, 8}, {12, 40, 8}, {11, 35, 8}, {13, 35, 0}, {11, 41, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(HotRegionAt(list, At(c.row, c.column)), c.code) << c.row << "," << c.column;
  }
  EXPECT_EQ(HotRegionKey(list, 8), "W");
  EXPECT_EQ(HotRegionKey(list, 9), "");
  EXPECT_TRUE(HasHotRegion(list, 7));
  EXPECT_FALSE(HasHotRegion(list, 9));
  ClearHotRegions(list);
  EXPECT_EQ(HotRegionAt(list, At(4, 15)), 0);
  EXPECT_FALSE(HasHotRegion(list, 7));
}

TEST_F(HotRegionTest, OverlapGoesToTheLaterRegion) {
  Draw(1, 1, 1, 10, 40, "A");
  Draw(2, 5, 20, 15, 60, "B");
  Draw(1, 20, 1, 20, 1, "C");  // a second region with code 1
  // Row 7, column 30 lies in both rectangles, and the search must prefer the one added later.
  EXPECT_EQ(HotRegionAt(list, At(7, 30)), 2);
  EXPECT_EQ(HotRegionAt(list, At(2, 2)), 1);
  EXPECT_EQ(HotRegionAt(list, At(15, 60)), 2);
  EXPECT_EQ(HotRegionKey(list, 1), "C");  // the last-added with that code
}

TEST_F(HotRegionTest, FiftyFirstIsIgnoredAndEndAdjustsTheFiftieth) {
  // Fills the list with one-cell regions at (1, 1), all of its 50 places.
  for (uint16_t i = 1; i <= 50; ++i) Draw(i, 1, 1, 1, 1);
  // The begin finds no room, but the end still acts on the last region in the list, stretching
  // number 50 from (1, 1) to (9, 9).
  Draw(51, 3, 3, 9, 9);
  EXPECT_EQ(list.count, 50);
  EXPECT_FALSE(HasHotRegion(list, 51));
  const HotRegion& last = list.regions[49];
  EXPECT_EQ(last.code, 50);
  EXPECT_EQ(last.bottomRow, 9);
  EXPECT_EQ(last.rightColumn, 9);
  EXPECT_EQ(HotRegionAt(list, At(5, 5)), 50);
}

TEST_F(HotRegionTest, TextsAreCutAndEndWithoutRegionDoesNothing) {
  EndHotRegion(list);
  EXPECT_EQ(list.count, 0);
  pc::rt::GotoXY(1, 1);
  // Ten letters are cut to 7 for the key text and thirty to 25 for the label.
  BeginHotRegion(list, 3, "ABCDEFGHIJ", std::string(30, 'x'));
  EXPECT_EQ(list.regions[0].keyText, "ABCDEFG");
  EXPECT_EQ(list.regions[0].label, std::string(25, 'x'));
}

TEST_F(HotRegionTest, CornersOnTheScreenOrInsideTheWindow) {
  // Window cells are offset by 10 columns and 5 rows: column 2 becomes 12, and row 4 becomes 9.
  pc::rt::Window(11, 6, 70, 20);
  Draw(1, 3, 2, 4, 5);
  EXPECT_EQ(list.regions[0].topRow, 8);  // window row 3 is screen row 8
  EXPECT_EQ(list.regions[0].leftColumn, 12);
  EXPECT_EQ(list.regions[0].bottomRow, 9);
  EXPECT_EQ(list.regions[0].rightColumn, 15);

  // Under the installer's profile the corners stay as the window counts them, so the same drawing
  // gives row 3 and column 2.
  SetProfile(InstallerProfile());
  ClearHotRegions(list);
  Draw(1, 3, 2, 4, 5);
  EXPECT_EQ(list.regions[0].topRow, 3);
  EXPECT_EQ(list.regions[0].leftColumn, 2);
  EXPECT_EQ(list.regions[0].bottomRow, 4);
  EXPECT_EQ(list.regions[0].rightColumn, 5);
}

TEST_F(HotRegionTest, InstallerRectanglesRemovalAndScreenRegion) {
  // The numbers after the code are top row, left column, bottom row, right column; (3, 3) is
  // therefore in both the first and the second rectangle.
  AddHotRegionRect(list, 5, 2, 2, 4, 10, "five", "");
  AddHotRegionRect(list, 6, 3, 3, 3, 3, "six", "");
  AddHotRegionRect(list, 5, 8, 8, 9, 9, "again", "");
  AddHotRegionRect(list, 7, 1, 1, 1, 1, "seven", "");
  EXPECT_EQ(HotRegionKeyAt(list, At(3, 3)), "six");
  EXPECT_EQ(HotRegionKeyAt(list, At(3, 5)), "five");
  EXPECT_EQ(HotRegionKeyAt(list, At(20, 20)), "");

  // Both regions with code 5 go, and the rest close up in their old order.
  RemoveHotRegions(list, 5);
  ASSERT_EQ(list.count, 2);
  EXPECT_EQ(list.regions[0].code, 6);
  EXPECT_EQ(list.regions[1].code, 7);
  EXPECT_EQ(HotRegionKeyAt(list, At(3, 5)), "");

  AddScreenRegion(nullptr, "S");  // goes nowhere
  EXPECT_EQ(list.count, 2);
  AddScreenRegion(&list, "S");
  EXPECT_EQ(HotRegionKeyAt(list, At(24, 80)), "S");
  EXPECT_EQ(HotRegionKeyAt(list, At(25, 1)), "");  // the banner row is not in it
  EXPECT_EQ(HotRegionKeyAt(list, At(3, 3)), "S");  // added last
  EXPECT_EQ(list.regions[2].label, "");

  while (list.count < 50) AddHotRegionRect(list, 9, 1, 1, 1, 1, "", "");
  // With 50 in the list a rectangle is dropped whole; as there is no separate end call, the
  // fiftieth stays as it is.
  AddHotRegionRect(list, 10, 1, 1, 1, 1, "", "");
  EXPECT_EQ(list.count, 50);
  EXPECT_FALSE(HasHotRegion(list, 10));
}

TEST(ClickOnScreen, RowsAndColumns) {
  struct Case {
    uint16_t row, column;
    bool on;
  };
  // The screen is 25 rows by 80 columns counted from 1, so a 0 in either place is off the screen,
  // just like 26 or 81.
  const Case cases[] = {{1, 1, true}, {25, 80, true}, {0, 1, false}, {1, 0, false}, {26, 1, false}, {1, 81, false}};
  for (const Case& c : cases)
    EXPECT_EQ(ClickOnScreen(MouseClick{c.row, c.column, 1}), c.on) << c.row << "," << c.column;
}

}  // namespace
}  // namespace door

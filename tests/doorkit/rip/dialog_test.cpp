#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "doorkit/comm/mouse.h"
#include "doorkit/comm/terminal.h"
#include "doorkit/rip/dialogs.h"
#include "doorkit/rip/ripwriter.h"
#include "tests/doorkit/rip/dialog_fixture.h"

namespace door::testing {
namespace {

using namespace std::string_literals;

// ---- RipDialog ----

TEST_F(DialogTest, DialogPlacementAndClientArithmetic) {
  RipDialog centred("T", 235, 95);
  EXPECT_EQ(centred.x, 202);  // (639 - 235) / 2
  EXPECT_EQ(centred.y, 122);  // (339 - 95) / 2
  EXPECT_EQ(centred.client.width, 235);
  RipDialog placed(std::string(100, 'x'), 10, -1, 20, 41);
  EXPECT_EQ(placed.x, 10);
  EXPECT_EQ(placed.y, 149);
  EXPECT_EQ(placed.title.size(), kDialogTitleMax);

  placed.Shrink(1, 2, 3, 4);
  EXPECT_EQ(placed.client.x, 11);
  EXPECT_EQ(placed.client.y, 151);
  EXPECT_EQ(placed.client.width, 16);
  EXPECT_EQ(placed.client.height, 35);
  EXPECT_EQ(placed.ColumnX(3), 27);
  EXPECT_EQ(placed.RowY(2), 159);
  placed.PushClient();
  placed.Shrink(5, 5, 5, 5);
  placed.PushClient();
  placed.Shrink(1, 1, 1, 1);
  placed.PopClient();
  EXPECT_EQ(placed.client.x, 16);
  placed.PopClient();
  EXPECT_EQ(placed.client.x, 11);
  EXPECT_EQ(placed.client.height, 35);
  placed.PopClient();  // empty: nothing changes
  EXPECT_EQ(placed.client.x, 11);
  placed.PushClient();  // left on the stack: freed with the dialog
}

TEST_F(DialogTest, GroovesMoveTheClientEdgePastTwoLines) {
  struct Case {
    int side;
    RipDialog::Rect after;
    const char* lines;
  };
  // Client (100, 50) 200 x 80 before each groove.
  const Case cases[] = {
      {0, {100, 56, 200, 74}, "|L2Q1G8C1G|c0F|L2Q1H8C1H"},  // y 52 and 53 from x 98 to 300
      {1, {100, 50, 200, 74}, "|L2Q3J8C3J|c0F|L2Q3K8C3K"},  // y 127 and 128
      {2, {106, 50, 194, 80}, "|L2U1C2U3M|c0F|L2V1C2V3M"},  // x 102 and 103 from y 48 to 130
      {3, {100, 50, 194, 80}, "|L871C873M|c0F|L881C883M"},  // x 295 and 296
  };
  for (const Case& c : cases) {
    rip_.clear();
    RipDialog d("", 100, 50, 200, 80);
    d.Groove(c.side);
    RipFlush();
    EXPECT_EQ(rip_, "\x01|=00000001|c08"s + c.lines + "\r\n") << c.side;
    EXPECT_EQ(d.client.x, c.after.x) << c.side;
    EXPECT_EQ(d.client.y, c.after.y) << c.side;
    EXPECT_EQ(d.client.width, c.after.width) << c.side;
    EXPECT_EQ(d.client.height, c.after.height) << c.side;
  }
}

TEST_F(DialogTest, DrawPanelTextAndDoneFollowTheFlags) {
  // No title, a frame style without bevel (0x200 missing): bevel 0, so the
  // saved area is the outer rectangle plus one pixel.
  RipDialog d("", 100, 50, 200, 80);
  d.frameStyle = 0x100;
  d.flags = kDialogSaveArea;
  d.Draw();
  EXPECT_EQ(d.bevel, 0);
  EXPECT_EQ(d.client.x, 101);
  EXPECT_EQ(d.client.height, 78);
  d.Panel(1);
  d.BeginText();
  RipFlush();
  d.Done();
  EXPECT_EQ(Lines(rip_), (std::vector<std::string>{
                             "\x01|1C2R1D8B3L0",  // (99, 49)-(299, 129)
                             "\x01|1B00000200740000080F080700040007000000|1U2S1E8B3L0000<>",
                             "\x01|1B0000020PHC0000080F080100000000000000|1U2X1J863G0000<>",  // (105, 55)-(294, 124)
                             "\x01|1T2Z1L833D00",  // text area (107, 57)-(291, 121)
                             "\x01|1P2R1D000",
                         }));
  rip_.clear();
  RipDialog quiet("", 100, 50, 200, 80);
  quiet.Done();  // neither flag: nothing to undo
  RipFlush();
  EXPECT_EQ(rip_, "");
  EXPECT_TRUE(quiet.Run());
}

// ---- ButtonList ----

TEST_F(DialogTest, ButtonListCentresItsRowAndSendsOnlyNonEmptyTexts) {
  ButtonList list;
  list.Add(79, 2, "", "Ok", "^M");
  list.Add(1, 0, "DISK", "", "");
  list.Add(2, 0, "", "", "");  // not sent, but keeps its place
  EXPECT_EQ(list.Count(), 3);
  EXPECT_EQ(list.maxLabel, 2);
  list.Draw(false, 100, 40, 300, 80, 25, 25);
  RipFlush();
  // (300 - (3 * 105 - 25)) / 2 = 5: the first button at x 105.
  EXPECT_EQ(rip_, "\x01|1U2X14280P2720<>Ok<>^M|1U5U14280P0100DISK\r\n");
  EXPECT_TRUE(list.IsEmpty());

  rip_.clear();
  list.Add(65, 0, "", "A", "");
  list.Add(66, 0, "", "", "b");
  list.Draw(true, 10, 0, 100, 60, 10, 20);
  RipFlush();
  // Vertical: y += (100 - (2 * 30 - 20)) / 2 = 30, then 30 apart.
  EXPECT_EQ(rip_, "\x01|1U0A0U1O0A1T00<>A|1U0A1O1O0A1U00<><>b\r\n");

  // Wider than the length: the offset is negative, rounded toward zero.
  rip_.clear();
  list.Add(65, 0, "", "A", "");
  list.Add(66, 0, "", "B", "");
  list.Draw(false, 100, 0, 10, 80, 25, 25);  // (10 - 185) / 2 = -87
  RipFlush();
  EXPECT_EQ(rip_, "\x01|1U0D00280P1T00<>A|1U3A00280P1U00<>B\r\n");
}

TEST_F(DialogTest, ButtonFieldsAreCutAndStandardButtonsFollowTheTable) {
  ButtonList list;
  list.Add(1, 0, "ICONFILE9", std::string(45, 'L'), "HOSTTEXT123");
  const ButtonEntry* e = list.At(0);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->icon, "ICONFILE");
  EXPECT_EQ(e->label.size(), kButtonLabelMax);
  EXPECT_EQ(e->hostText, "HOSTTEXT12");
  EXPECT_EQ(list.maxLabel, 40);
  list.Done();
  EXPECT_EQ(list.maxLabel, 0);

  struct Case {
    char letter, defaultLetter;
    uint16_t key;
    uint8_t flags;
    const char* text;
  };
  const Case cases[] = {
      {'C', 'C', 67, 2, "<>Cancel<>C"}, {'N', 'Y', 78, 0, "<>No<>N"},  {'O', 'O', 32, 2, "<>Ok<>^M"},
      {'Q', 'N', 81, 0, "<>Quit<>Q"},   {'Y', 'Y', 89, 2, "<>Yes<>Y"},
  };
  for (bool oneText : {false, true}) {
    SetProfile(oneText ? PuzzleDoorProfile() : StandardDoorProfile());
    for (const Case& c : cases) {
      ButtonList one;
      one.AddStandard(c.letter, c.defaultLetter);
      ASSERT_EQ(one.Count(), 1) << c.letter;
      EXPECT_EQ(one.At(0)->key, c.key) << c.letter;
      EXPECT_EQ(one.At(0)->flags, c.flags) << c.letter;
      EXPECT_EQ(one.At(0)->oneText, oneText) << c.letter;
      EXPECT_EQ(one.At(0)->RipText(), c.text) << c.letter;
    }
    ButtonList none;
    none.AddStandard('X', 'X');
    none.AddStandard('y', 'y');
    EXPECT_TRUE(none.IsEmpty());
  }
  // The one-text form keeps 40 characters of the whole text.
  ButtonList whole;
  whole.AddText(5, 0, "<>" + std::string(50, 'W'));
  EXPECT_EQ(whole.At(0)->RipText(), "<>" + std::string(38, 'W'));
}

// ---- ChoiceMenu ----

// The choice dialog of keys "YN", title "Orbflip", prompt "Exit the Game?":
// 235 x 95 at (202, 122), bevel 6, area and mouse fields saved.
const char* const kYesNoDialog =
    "\x01|1\x1b"
    "0000$SMF$|1C5F37CA660\r\n"
    "\x01|1B00000200LC0600080F080700040007000000|1U5M3EC4600000<>\r\n"
    "\x01|1B00000206JK000E000F080700000007000000|Y00000100|1U5N3FC33S0000<>Orbflip<>\r\n"
    "\x01|Y00000100|=00000001|c08|L5L3TC43T|c0F|L5L3UC43U|c00|Y00000100\r\n"
    "\x01|@7B4AExit the Game?|1K|Y01000100|1B280P0201EA0300080F080700020107000000\r\n"
    "\x01|1U6B50280P2H20<>Yes<>Y|1U9850280P2600<>No<>N|Y00000100|#|#|#\r\n";
const char* const kYesNoDone =
    "\x01|1P5F37000\r\n"
    "\x01|1\x1b"
    "0000$RMF$\r\n";

TEST_F(DialogTest, YesNoMenuDrawsBothScreensAndEscAnswersTheLastKey) {
  RipCaller();
  HotRegionList game;
  char answer = 0;
  KeysLater("x\x1b");  // "x" is not a choice
  Run([&] {
    SetHotRegionList(&game);
    answer = ChoiceMenu(nullptr, "YN", "Orbflip", "Exit the Game?");
    EXPECT_EQ(CurrentHotRegions(), &game);  // the game's list is back
  });
  EXPECT_EQ(answer, 'N');
  EXPECT_EQ(ripAt_.at(0), kYesNoDialog);
  EXPECT_EQ(rip_, std::string(kYesNoDialog) + kYesNoDone);

  // The local box as it stood: W = max(2 * 7 + 3 + 6, 14 + 6) = 23 wide,
  // 7 high, centred in the 80 x 24 game window: columns 28-50, rows 8-14.
  const std::string& screen = screenAt_.at(0);
  auto text = [&](int row, int col, size_t len) { return screen.substr(size_t((row - 1) * 81 + col - 1), len); };
  EXPECT_EQ(text(8, 28, 1), "\xc9");
  EXPECT_EQ(text(14, 50, 1), "\xbc");
  EXPECT_EQ(text(8, 35, 9), " Orbflip ");         // the title centred on the top border
  EXPECT_EQ(text(10, 32, 14), "Exit the Game?");  // inner row 2, column (23 - 14) / 2
  // Inner row 4 from column (23 - 17) / 2, the buttons 10 apart, each with
  // its shadow.
  EXPECT_EQ(text(12, 31, 18), "  Yes  \xdc    No   \xdc");
  EXPECT_EQ(text(13, 32, 17), std::string(7, '\xdf') + "   " + std::string(7, '\xdf'));
  // After the menu the screen is as before.
  EXPECT_EQ(Row(8, 28, 23), std::string(23, ' '));
  EXPECT_EQ(Row(12, 31, 18), std::string(18, ' '));
}

TEST_F(DialogTest, ChoiceKeysTable) {
  struct Case {
    const char* keys;
    bool withList;
    const char* typed;
    char answer;
  };
  const Case cases[] = {
      {"O", false, "z", 'O'},                                 // any key answers O
      {"O", false, "\x1b", 'O'},   {"YN", false, "y", 'Y'},   // upper-cased
      {"NIEC", true, "\x1b", 'C'},                            // the skill menu: ESC answers C
      {"NIEC", true, "qe", 'E'},   {"YNO", false, "n", 'O'},  // an O among the keys wins
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys + std::string(" / ") + c.typed);
    vm_.keyboard().PushText(c.typed);
    char answer = 0;
    Run([&] {
      ButtonList skills;
      skills.Add('N', 2, "", "Novice", "N");
      skills.Add('I', 0, "", "Intermediate", "I");
      skills.Add('E', 0, "", "Expert", "E");
      skills.Add('C', 0, "", "Cancel", "C");
      answer = ChoiceMenu(c.withList ? &skills : nullptr, c.keys, "Orbflip", "Select A Skill Level:");
      if (c.withList) {
        EXPECT_TRUE(skills.IsEmpty());  // the given list is freed
      }
    });
    EXPECT_EQ(answer, c.answer);
  }
}

TEST_F(DialogTest, OkMenuAndSkillMenuButtonsOnTheCallersScreen) {
  RipCaller();
  vm_.keyboard().PushText("q");
  Run([&] { EXPECT_EQ(ChoiceMenu(nullptr, "O", "Orbflip", "Game over."), 'O'); });
  // 105 - 25 = 80 = 8 * 10: 130 wide at x 254; the Ok button centred, key 32.
  EXPECT_NE(rip_.find("|1U7R50280P0W20<>Ok<>^M"), std::string::npos) << rip_;

  rip_.clear();
  vm_.keyboard().PushText("\x1b");
  char answer = 0;
  Run([&] {
    ButtonList skills;
    skills.Add('N', 2, "", "Novice", "N");
    skills.Add('I', 0, "", "Intermediate", "I");
    skills.Add('E', 0, "", "Expert", "E");
    skills.Add('C', 0, "", "Cancel", "C");
    answer = ChoiceMenu(&skills, "NIEC", "Orbflip", "Select A Skill Level:");
  });
  EXPECT_EQ(answer, 'C');
  // 4 * 105 - 25 = 395 wide rows of buttons, 445 wide dialog at x 97.
  for (const char* button : {"|1U3E50280P2620<>Novice<>N", "|1U6B50280P2100<>Intermediate<>I",
                             "|1U9850280P1X00<>Expert<>E", "|1UC550280P1V00<>Cancel<>C"})
    EXPECT_NE(rip_.find(button), std::string::npos) << button << "\n" << rip_;
}

TEST_F(DialogTest, UntitledDialogPutsThePrompt23PixelsBelowTheInnerEdge) {
  RipCaller();
  vm_.keyboard().PushText("y");
  Run([&] { ChoiceMenu(nullptr, "YN", "", "Really?"); });
  // 235 x 95 at (202, 122): inner edge 123, prompt at 146; no title bar,
  // no groove; buttons 34 pixels lower at 180.
  EXPECT_NE(rip_.find("|1U5M3EC4600000<>|c00|Y00000100\r\n\x01|@8342Really?|1K"), std::string::npos) << rip_;
  EXPECT_EQ(rip_.find("|L"), std::string::npos);
  EXPECT_NE(rip_.find("|1U6B50280P2H20<>Yes<>Y"), std::string::npos);
}

TEST_F(DialogTest, LocalButtonsAreHotRegionsForKeysAndClicks) {
  // Local mode: the box only. A click on the first button (column 30,
  // row 12) gives its region's key (ESC would answer the last, I).
  char answer = 0;
  vm_.mouse().SetPresent(true);
  KeysLater("");
  vm_.At(pc::sim::Seconds(2), [this] { vm_.mouse().Report(pc::bios::kLeftButton, 29, 11); });
  Run([&] {
    MouseStart();
    ButtonList skills;
    skills.Add('N', 2, "", "Novice", "N");
    skills.Add('I', 0, "", "Intermediate", "I");
    answer = ChoiceMenu(&skills, "NI", "Orbflip", "Select A Skill Level:");
  });
  EXPECT_EQ(answer, 'N');
  EXPECT_EQ(rip_, "");
  // w = 12 + 2 = 14, total 31, W = 37 at columns 21-57, rows 8-14; the
  // buttons from inner column 3, in the choice-box colours (black on green,
  // the hot letter yellow).
  const std::string& screen = screenAt_.at(0);
  auto text = [&](int row, int col, size_t len) { return screen.substr(size_t((row - 1) * 81 + col - 1), len); };
  EXPECT_EQ(text(12, 24, 32), "    Novice    \xdc   Intermediate \xdc");
  EXPECT_EQ(text(13, 25, 31), std::string(14, '\xdf') + "   " + std::string(14, '\xdf'));
  EXPECT_EQ(LocalColours().button.background, 2);  // the choice colours stay
}

TEST_F(DialogTest, DrawLocalButtonColoursShadowAndRegion) {
  HotRegionList regions;
  uint8_t key = 0;
  vm_.keyboard().PushText("r");
  Run([&] {
    SetHotRegionList(&regions);
    pc::rt::TextBackground(pc::rt::Blue);
    pc::rt::ClrScr();
    pc::rt::TextColor(pc::rt::LightGray);
    DrawLocalButton(10, 5, 10, 'R', 23, "Redraw");
    EXPECT_EQ(pc::rt::TextAttr(), 0x17);  // the text colour is back
    key = GetKey();
  });
  EXPECT_EQ(key, 23);  // R gives Ctrl-W
  EXPECT_EQ(Row(5, 10, 11), "  Redraw  \xdc");
  EXPECT_EQ(Row(6, 11, 10), std::string(10, '\xdf'));
  EXPECT_EQ(AttrAt(5, 10), 0x6E);  // yellow on brown
  EXPECT_EQ(AttrAt(5, 12), 0x6F);  // the hot letter white
  EXPECT_EQ(AttrAt(5, 13), 0x6E);
  EXPECT_EQ(AttrAt(5, 20), 0x10);  // the shadow keeps the blue background
  EXPECT_EQ(AttrAt(6, 11), 0x10);
  ASSERT_EQ(regions.count, 1);
  const HotRegion& r = regions.regions[0];
  EXPECT_EQ(r.code, 'R');
  EXPECT_EQ(r.keyText, "\x17");
  EXPECT_EQ(r.label, "Redraw");
  EXPECT_EQ(r.topRow, 5);
  EXPECT_EQ(r.leftColumn, 10);
  EXPECT_EQ(r.bottomRow, 5);
  EXPECT_EQ(r.rightColumn, 20);
}

TEST_F(DialogTest, PuzzleFormPromptsOnTheStatusRowWithoutMouseFields) {
  SetProfile(PuzzleDoorProfile());
  RipCaller();
  char answer = 0;
  KeysLater("n");
  Run([&] {
    pc::rt::GotoXY(20, 23);
    pc::rt::Write("old text on the row");
    answer = ChoiceMenu(nullptr, "YN", "Tilewick", "Play again?");
  });
  EXPECT_EQ(answer, 'N');
  EXPECT_EQ(rip_.find("$SMF$"), std::string::npos);
  EXPECT_EQ(rip_.find("$RMF$"), std::string::npos);
  EXPECT_NE(rip_.find("|1C"), std::string::npos);  // the area is still saved
  EXPECT_NE(rip_.find("|1P"), std::string::npos);
  EXPECT_NE(rip_.find("<>Yes<>Y"), std::string::npos);
  const std::string& screen = screenAt_.at(0);
  EXPECT_EQ(screen.substr(size_t(22 * 81), 80), std::string(14, ' ') + "Play again?" + std::string(55, ' '));
  EXPECT_EQ(screen.find('\xc9'), std::string::npos);  // no window
}

TEST_F(DialogTest, ChoiceDialogPicture) {
  RipCaller();
  KeysLater("y");
  Run([&] { ChoiceMenu(nullptr, "YN", "Orbflip", "Exit the Game?"); });
  ExpectGolden("choice_dialog.rip", ripAt_.at(0));
}

}  // namespace
}  // namespace door::testing

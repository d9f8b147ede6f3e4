#include "doorkit/rip/helpabout.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "doorkit/rip/ripwriter.h"
#include "tests/doorkit/rip/dialog_fixture.h"
#include "tests/support/rip_canvas.h"
#include "tests/support/rip_commands.h"

namespace door::testing {
namespace {

size_t Count(const std::string& s, const std::string& what) {
  size_t n = 0;
  for (size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + 1)) ++n;
  return n;
}

// The frame of the one open window in a screen dump: its size in cells.
struct Frame {
  int row = 0, col = 0, width = 0, height = 0;
};
Frame FindFrame(const std::string& dump) {
  Frame f;
  const size_t tl = dump.find('\xc9');
  if (tl == std::string::npos) return f;
  f.row = int(tl / 81) + 1;
  f.col = int(tl % 81) + 1;
  f.width = int(dump.find('\xbb', tl) - tl) + 1;
  for (size_t at = tl; at < dump.size() && dump[at] != '\xc8'; at += 81) ++f.height;
  ++f.height;
  return f;
}

const std::vector<std::string> kThreeLines = {"Line one", "Line two", "Last"};

TEST_F(DialogTest, SmallHelpBoxOnBothScreens) {
  RipCaller();
  CallTimeLimit().ShowOn();
  bool shownWhileWaiting = true;
  KeysLater("q");
  vm_.At(pc::sim::Millis(500), [&] { shownWhileWaiting = CallTimeLimit().shown; });
  Run([&] { HelpBox("Help", 3, 10, kThreeLines); });
  // 8 * 10 + 56 = 136 by 12 * 3 + 31 = 67 at (251, 136); mouse fields
  // saved; the text panel and the Ok button under it.
  EXPECT_EQ(ripAt_.at(0),
            "\x01|1K|1\x1b"
            "0000$SMF$|1B00000200LC0400080F080700040007000000|1U6Z3SAQ5M0000<>\r\n"
            "\x01|1B00000206JK000E000F080700000007000000|Y00000100|1U703TAP460000<>Help<>\r\n"
            "\x01|Y00000100|=00000001|c08|L6Y47AQ47|c0F|L6Y48AQ48|Y00000100\r\n"
            "\x01|1B0000020PHC0000080F080100000000000000|1U7F4DAA4Z0000<>\r\n"
            "\x01|1T7L4H9Z4W00|c0E|1t0Line one|1t0Line two|1t0Last|1E\r\n"
            "\x01|1B1O0A0207QQ030E000F080700020F07000000|1U7Y561O0A0W20<>Ok<>^M|#|#|#\r\n");
  // Done restores the mouse fields only.
  EXPECT_EQ(rip_, ripAt_.at(0) +
                      "\x01|1\x1b"
                      "0000$RMF$\r\n");
  EXPECT_FALSE(shownWhileWaiting);
  EXPECT_TRUE(CallTimeLimit().shown);

  const std::string& screen = screenAt_.at(0);
  const Frame f = FindFrame(screen);
  EXPECT_EQ(f.width, 14);
  EXPECT_EQ(f.height, 5);
  auto text = [&](int row, int col, size_t len) { return screen.substr(size_t((row - 1) * 81 + col - 1), len); };
  EXPECT_EQ(text(f.row, f.col + 4, 6), " Help ");
  EXPECT_EQ(text(f.row + 1, f.col + 1, 12), " Line one   ");
  EXPECT_EQ(text(f.row + 3, f.col + 1, 12), " Last       ");
}

// RIPtermJS has no region text: a compat terminal gets each line placed
// where the region would have put it, one 8-pixel row under the other from
// the region's top-left corner; everything else is the same.
TEST_F(DialogTest, HelpBoxWithoutRegionTextPlacesEachLine) {
  std::string streams[2];
  for (RipTerminal kind : {RipTerminal::kFull, RipTerminal::kCompat}) {
    RipCaller();
    CallInfo().ripTerminal = kind;
    const size_t from = rip_.size();
    KeysLater("q");
    Run([&] { HelpBox("Help", 3, 10, kThreeLines); });
    streams[int(kind)] = rip_.substr(from);
  }
  std::string want = streams[0];
  const std::string region = "|1T7L4H9Z4W00|c0E|1t0Line one|1t0Line two|1t0Last|1E";
  ASSERT_NE(want.find(region), std::string::npos) << want;
  want.replace(want.find(region), region.size(), "|c0E|@7L4HLine one|@7L4PLine two|@7L4XLast");
  EXPECT_EQ(streams[1], want);
}

TEST_F(DialogTest, FullHelpBoxSizes) {
  RipCaller();
  std::vector<std::string> lines;
  for (int i = 0; i < 21; ++i) lines.push_back(std::string(67, char('a' + i)));
  KeysLater(" ");
  Run([&] { HelpBox("How to play", 21, 67, lines); });
  // 592 x 283 at (23, 28): the frame button from (23, 28) to (614, 310).
  EXPECT_NE(ripAt_.at(0).find("|1U0N0SH28M0000<>"), std::string::npos);
  EXPECT_EQ(Count(ripAt_.at(0), "|1t0"), 21u);
  const Frame f = FindFrame(screenAt_.at(0));
  EXPECT_EQ(f.width, 71);
  EXPECT_EQ(f.height, 23);
  // Closed again: the screen is blank.
  EXPECT_EQ(vm_.screen().Dump().find('\xc9'), std::string::npos);
  ExpectGolden("help_box.rip", ripAt_.at(0));
}

TEST_F(DialogTest, AboutBoxLocallyIgnoresTheAtSign) {
  for (bool remoteText : {false, true}) {
    SCOPED_TRACE(remoteText ? "text caller" : "local mode");
    rip_.clear();
    ripAt_.clear();
    screenAt_.clear();
    CallInfo().remote = remoteText;
    CallInfo().noCarrierCheck = true;  // no port behind this caller
    bool result = false;
    KeysLater("@");
    KeysLater("x");
    Run([&] { result = AboutBox("Orbflip", "1.0", "by the crew"); });
    EXPECT_TRUE(result);
    EXPECT_EQ(rip_, "");  // no file query, nothing at all
    // Still open after "@"; name + 23 = 30 by 13, its lines centred.
    const std::string& after = screenAt_.at(1);
    const Frame f = FindFrame(after);
    EXPECT_EQ(f.width, 30);
    EXPECT_EQ(f.height, 13);
    auto text = [&](int row, int col, size_t len) { return after.substr(size_t((row - 1) * 81 + col - 1), len); };
    EXPECT_EQ(text(f.row, f.col + 7, 15), " About Orbflip ");
    EXPECT_EQ(text(f.row + 2, f.col + 1, 28), "        Orbflip 1.0         ");
    EXPECT_EQ(text(f.row + 9, f.col + 1, 28), "   \"Soar with Kestrune!\"    ");
    EXPECT_EQ(text(f.row + 11, f.col + 1, 28), "  A Kestrune BBS door game  ");
    EXPECT_EQ(FindFrame(vm_.screen().Dump()).width, 0);
  }
}

TEST_F(DialogTest, PuzzleFormAboutBoxNamesItselfOnTheStatusRowAndLeavesTheMouseFields) {
  SetProfile(PuzzleDoorProfile());
  RipCaller();
  bool result = false;
  KeysLater("x");
  Run([&] { result = AboutBox("Kestrune Tilewick", "v1.00", "A sliding tile puzzle"); });
  EXPECT_TRUE(result);
  // No local window, the title on row 23 from column 15.
  EXPECT_EQ(FindFrame(screenAt_.at(0)).width, 0);
  EXPECT_EQ(screenAt_.at(0).substr(22 * 81 + 14, 24), "About Kestrune Tilewick ");
  // The same RIP box, but the game saves and restores the mouse fields.
  EXPECT_NE(ripAt_.at(0).find("<>About Kestrune Tilewick<>"), std::string::npos);
  EXPECT_EQ(Count(rip_, "$SMF$"), 0u);
  EXPECT_EQ(Count(rip_, "$RMF$"), 0u);
  EXPECT_NE(rip_.find("|1P", ripAt_.at(0).size()), std::string::npos);  // the area put back
}

TEST_F(DialogTest, AboutBoxSloganRowIsYellowOnBlue) {
  KeysLater("x");
  uint8_t slogan = 0, blank = 0, inside = 0;
  vm_.At(pc::sim::Millis(500), [&] {
    const Frame f = FindFrame(vm_.screen().Dump());
    slogan = AttrAt(f.row + 9, f.col + 10);
    blank = AttrAt(f.row + 9, f.col + 1);
    inside = AttrAt(f.row + 2, f.col + 1);
  });
  Run([&] { AboutBox("Orbflip", "1.0", "by the crew"); });
  EXPECT_EQ(slogan, 0x1E);
  EXPECT_EQ(blank, 0x1E);  // the blue fills the row
  EXPECT_EQ(inside, 0x70);
}

TEST_F(DialogTest, AboutBoxAsksForTheIconAndRunsTheAnimationOnlyOnA1) {
  RipCaller();
  bool result = false;
  KeysLater("@");
  KeysLater("0");
  KeysLater("x");
  Run([&] { result = AboutBox("Orbflip", "1.0", "by the crew"); });
  EXPECT_TRUE(result);
  // The about dialog: 342 x 143 at (148, 98), area and mouse fields saved.
  EXPECT_NE(rip_.find("|1C3Z2LDP6S0"), std::string::npos);  // (143, 93)-(493, 244)
  EXPECT_NE(rip_.find("|1U442QDL6O0000<>"), std::string::npos);
  EXPECT_NE(rip_.find("<>About Orbflip<>"), std::string::npos);
  EXPECT_NE(rip_.find("|1U4J5700000000<>\"Soar with Kestrune\\!\"<>@"), std::string::npos);
  // The query after "@"; the answer "0" is only a key.
  EXPECT_EQ(ripAt_.at(1), ripAt_.at(0) + "\x01|1F000000KR_MAIN.ICN\r\n");
  EXPECT_EQ(ripAt_.at(2), ripAt_.at(1));
  EXPECT_EQ(rip_, ripAt_.at(2) +
                      "\x01|1P3Z2L000\r\n\x01|1\x1b"
                      "0000$RMF$\r\n");
  ExpectGolden("about_box.rip", ripAt_.at(0));
}

TEST_F(DialogTest, AboutBoxAnimationLeavesTheBoxUpAndReturnsFalse) {
  RipCaller();
  bool result = true;
  KeysLater("@");
  KeysLater("1");
  KeysLater("x");
  Run([&] { result = AboutBox("Orbflip", "1.0", "by the crew"); });
  EXPECT_FALSE(result);
  const std::string animation = ripAt_.at(2).substr(ripAt_.at(1).size());
  EXPECT_EQ(rip_, ripAt_.at(2));  // no Done after the last key
  // The icon, four beams drawn and erased with the phaser, the alarm.
  EXPECT_NE(animation.find("|1I4L3V01010KR_MAIN"), std::string::npos);  // (165, 139)
  EXPECT_EQ(Count(animation, "|Z"), 8u + 6);                            // and the logo's six curves when it is put back
  EXPECT_EQ(Count(animation, "$PHASER$"), 4u);
  EXPECT_EQ(Count(animation, "$MUSIC$"), 0u);
  EXPECT_EQ(Count(animation, "$ALARM$"), 1u);
  EXPECT_EQ(Count(animation, "|W1"), 1u);
  EXPECT_EQ(Count(animation, "|F"), 25u + 2);  // the colour wave: 5 waves of 5 steps; the logo's two
  // Five sparkles, at 14400 bps each 7 rounds of 3 stars.
  EXPECT_EQ(Count(animation, "|c06"), 7u * 5);
  // It ends with the about text (not scrolled) and the Ok button.
  EXPECT_EQ(animation.substr(animation.size() - 40), ripAt_.at(0).substr(ripAt_.at(0).size() - 40));
  EXPECT_EQ(Count(animation, "|1G"), 0u);
  // The sparkles leave no colour on the logo, which stands at the panel's
  // bottom when it gets them (163 + 156, 123 + 86 - 63).
  kr::testing::RipCanvas screen;
  screen.Fill(0, 0, 639, 349, 14);
  screen.Draw(animation);
  int sparkled = 0;
  for (int y = 146; y < 146 + 63; ++y)
    for (int x = 319; x < 319 + 156; ++x)
      sparkled += screen.At(x, y) == 4 || screen.At(x, y) == 6 || screen.At(x, y) == 12;
  EXPECT_EQ(sparkled, 0);
  ExpectGolden("about_animation_end.rip", ripAt_.at(2));
}

TEST_F(DialogTest, AnimationOnASlowOldTerminal) {
  RipCaller(5);
  CallInfo().ripMinor = 52;
  KeysLater("@");
  KeysLater("1");
  KeysLater("x");
  Run([&] { AboutBox("Orbflip", "1.0", "by the crew"); });
  const std::string animation = ripAt_.at(2).substr(ripAt_.at(1).size());
  EXPECT_EQ(Count(animation, "$PHASER$"), 0u);
  EXPECT_EQ(Count(animation, "$MUSIC$"), 4u);
  EXPECT_EQ(Count(animation, "$ALARM$"), 0u);
  EXPECT_EQ(Count(animation, "|c06"), 0u);  // two rounds without the first colour
  EXPECT_EQ(Count(animation, "|c04"), 2u * 5);
}

TEST_F(DialogTest, ScrollInTextSlidesUpByLineSpeed) {
  // The about box's panel: client (163, 123) 313 x 86.
  RipDialog panel("", 163, 123, 313, 86);
  struct Case {
    uint8_t speed;
    int32_t target;
    size_t copies;
    const char* first;
  };
  const Case cases[] = {
      {10, 165, 34, "|@4J5JX|1G4J4MD85T004L"},  // from 199, one pixel a step
      {5, 165, 8, "|@4J5GX|1G4J4PD85T004L"},    // from 196, four a step, the last 3
      {10, 210, 0, "|@4J5UX"},                  // below the start: written in place
  };
  for (const Case& c : cases) {
    rip_.clear();
    CallInfo().connectSpeed = c.speed;
    ScrollInText(panel, true, 163, c.target, "X");
    RipFlush();
    EXPECT_EQ(Count(rip_, "|1G"), c.copies) << int(c.speed);
    EXPECT_NE(rip_.find(c.first), std::string::npos) << rip_;
  }
  rip_.clear();
  CallInfo().connectSpeed = 5;
  ScrollInText(panel, true, 163, 165, "X");
  RipFlush();
  EXPECT_NE(rip_.find("|1G4J4OD85T004L"), std::string::npos);  // the last step of 3 pixels
  rip_.clear();
  ScrollInText(panel, false, 163, 165, "X");
  RipFlush();
  EXPECT_EQ(rip_, "\x01|@4J4LX\r\n");
}

// Without RIP_COPY_REGION a line slides the same way: wiped off the panel
// (yellow) and written a step higher, ending at its place.
TEST_F(DialogTest, ScrollInTextWithoutCopiesRedrawsEachStep) {
  RipDialog panel("", 163, 123, 313, 86);
  CallInfo().ripTerminal = RipTerminal::kCompat;
  struct Case {
    uint8_t speed;
    int32_t target;
    size_t steps;
  };
  for (Case c : {Case{10, 165, 34}, Case{5, 165, 8}, Case{10, 210, 0}}) {
    rip_.clear();
    CallInfo().connectSpeed = c.speed;
    ScrollInText(panel, true, 163, c.target, "XY");
    RipFlush();
    EXPECT_TRUE(kr::testing::NoRipCopyRegion(rip_));
    EXPECT_EQ(kr::testing::CountRipCommands(rip_, "B"), c.steps) << int(c.speed);
    EXPECT_EQ(kr::testing::CountRipCommands(rip_, "@"), c.steps + 1);
    EXPECT_EQ(kr::testing::CountRipCommands(rip_, "S"), c.steps ? 1u : 0u);
    EXPECT_TRUE(rip_.ends_with("|@4J" + RipMegaNum(c.target, 2) + "XY\r\n")) << rip_;
  }
  rip_.clear();
  CallInfo().connectSpeed = 10;
  ScrollInText(panel, true, 163, 198, "XY");
  RipFlush();
  // From 199: the panel's yellow over the line, then the line one higher.
  EXPECT_EQ(rip_, "\x01|@4J5JXY|S010E|B4J5J4Y5Q|@4J5IXY\r\n");
}

// A terminal draws a line of output at a time: in the compat slide no
// line ends between a text's wipe and its write one step higher, so the
// text is on the panel at every line's end.
TEST_F(DialogTest, AboutBoxSlideWithoutCopiesShowsTheTextAtEveryLineEnd) {
  for (uint8_t speed : {uint8_t(10), uint8_t(5)}) {
    RipCaller(speed);
    CallInfo().ripTerminal = RipTerminal::kCompat;
    const size_t from = rip_.size();
    KeysLater("x");
    Run([&] { AboutBox("Orbflip", "1.0", "by the crew"); });
    size_t wipes = 0;
    for (const std::string& line : kr::testing::RipLines(rip_.substr(from))) {
      const std::vector<kr::testing::RipCommand> cmds = kr::testing::RipCommands("\x01" + line + "\r\n");
      for (size_t k = 0; k < cmds.size(); ++k) {
        if (cmds[k].code != "B") continue;
        ++wipes;
        ASSERT_LT(k + 1, cmds.size()) << "a line ends with a wipe: " << line;
        EXPECT_EQ(cmds[k + 1].code, "@") << line;
      }
    }
    EXPECT_GT(wipes, speed == 5 ? 30u : 120u) << int(speed);
  }
}

// The about box on both kinds of terminal leaves the same picture: each
// line where the copies put it, the rest of the panel clean.
TEST_F(DialogTest, AboutBoxWithoutCopiesLooksAsWithThem) {
  for (uint8_t speed : {uint8_t(10), uint8_t(5)}) {
    RipCaller(speed);
    std::string streams[2];
    for (RipTerminal kind : {RipTerminal::kFull, RipTerminal::kCompat}) {
      CallInfo().ripTerminal = kind;
      const size_t from = rip_.size();
      KeysLater("x");
      Run([&] { AboutBox("Orbflip", "1.0", "by the crew"); });
      streams[int(kind)] = ripAt_.back().substr(from);
    }
    EXPECT_GT(kr::testing::CountRipCommands(streams[0], "1G"), 0u);
    EXPECT_TRUE(kr::testing::NoRipCopyRegion(streams[1]));
    // What the skipped commands draw: the dialog's grey, the panel's yellow
    // (its sunken frame lies outside the button, as RIPterm draws it).
    kr::testing::RipCanvas full, compat;
    for (kr::testing::RipCanvas* c : {&full, &compat}) {
      c->Fill(0, 0, 639, 349, 7);
      c->Fill(159, 121, 478, 211, 14);
    }
    full.Draw(streams[0]);
    compat.Draw(streams[1]);
    EXPECT_TRUE(full == compat) << int(speed) << ": " << full.FirstDifference(compat);
    if (speed == 10) {
      EXPECT_EQ(streams[0], ReadGolden("about_box.rip"));
      ExpectGolden("about_box_compat.rip", streams[1]);
    }
  }
}

}  // namespace
}  // namespace door::testing

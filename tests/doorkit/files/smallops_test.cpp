/*
 * Checks the small text, number, file and cursor helpers against fixed expected results. The text
 * and hex tests walk tables of cases and print the input when one fails. The file and cursor tests
 * use a fixture on top of FilesTest, which supplies the directory, the video mode and the recorded
 * cursor shapes they work with.
 */
#include <gtest/gtest.h>

#include "doorkit/files/fileshare.h"
#include "files_fixture.h"

namespace door::testing {
namespace {

TEST(SmallOps, TrimmingAndCase) {
  struct Case {
    std::string in, trimmed, right, upper;
  };
  // Only spaces are trimmed: a tab stops the trimming, so "x\t " keeps its tab. Upper-casing
  // changes a to z alone; "{", the byte right after "z", and E1h stay as they are.
  for (const Case& c : std::vector<Case>{{"  a b  ", "a b", "  a b", "  A B  "},
                                         {"", "", "", ""},
                                         {"    ", "", "", "    "},
                                         {"x\t ", "x\t", "x\t", "X\t "},
                                         {"z{\xE1", "z{\xE1", "z{\xE1", "Z{\xE1"}}) {
    // The helpers edit their argument in place, so each gets its own copy of the input.
    std::string t = c.in, r = c.in, u = c.in;
    TrimSpaces(t);
    TrimRight(r);
    UpperCaseText(u);
    EXPECT_EQ(t, c.trimmed) << c.in;
    EXPECT_EQ(r, c.right) << c.in;
    EXPECT_EQ(u, c.upper) << c.in;
  }
}

TEST(SmallOps, CompareNoCaseFoldsLettersAndTakesBytesSigned) {
  struct Case {
    std::string a, b;
    int result;
  };
  // The result is 1 when a sorts before b, 2 when they are equal and 3 when a sorts after b; a
  // text that is the start of the other sorts first.
  for (const Case& c : std::vector<Case>{{"abc", "ABC", 2},
                                         {"abc", "abd", 1},
                                         {"ABD", "abc", 3},
                                         {"ab", "abc", 1},
                                         {"abc", "ab", 3},
                                         {"", "", 2},
                                         {"\x80", "A", 1},  // 80h is -128
                                         {"[", "a", 3}}) {  // 5Bh against A (41h)
    EXPECT_EQ(CompareNoCase(c.a, c.b), c.result) << c.a << " / " << c.b;
  }
}

TEST(SmallOps, ParseHexAndHexText) {
  struct Case {
    std::string text;
    uint16_t value;
  };
  // Letters past F are not rejected: G simply follows F (15) and counts 16.
  for (const Case& c : std::vector<Case>{{"3F8", 0x3F8},
                                         {" 2E8 ", 0x2E8},
                                         {"", 0},
                                         {"FFFF", 0xFFFF},
                                         {"12345", 0x2345},  // only the last four digits weigh
                                         {"a", 10},
                                         {"2a0", 0x2A0},  // lower case counts as upper case
                                         {"G", 16}}) {
    EXPECT_EQ(ParseHex(c.text), c.value) << c.text;
  }
  // No leading zeros are written, yet 0 still gives one digit.
  EXPECT_EQ(HexText(0), "0");
  EXPECT_EQ(HexText(31), "1F");
  EXPECT_EQ(HexText(0x3F8), "3F8");
  EXPECT_EQ(HexText(0xFFFF), "FFFF");
  EXPECT_EQ(MinInt(-3, 2), -3);
  EXPECT_EQ(MaxInt(-3, 2), 2);
}

class SmallOpsDos : public FilesTest {};

TEST_F(SmallOpsDos, ProgramDirFileExistsAndDeleteMatching) {
  Run([] { EXPECT_EQ(ProgramDir(), "C:\\DOORS\\"); }, "C:\\DOORS\\ORBFLIP.EXE");
  // Without a backslash in the program's path there is no directory part to return.
  Run([] { EXPECT_EQ(ProgramDir(), ""); }, "ORBFLIP.EXE");

  WriteHostFile(dir_.Host("ONE._KR"), {1});
  WriteHostFile(dir_.Host("two._kr"), {2});
  WriteHostFile(dir_.Host("KEEP.KR2"), {3});
  std::filesystem::create_directory(dir_.Host("sub"));
  WriteHostFile(dir_.Host("sub/DEEP._KR"), {4});
  EXPECT_TRUE(FileExists(dir_.Dos("ONE._KR")));
  // A directory counts as existing too, and the case of the name does not matter.
  EXPECT_TRUE(FileExists(dir_.Dos("SUB")));
  EXPECT_FALSE(FileExists(dir_.Dos("NONE._KR")));

  // The pattern below has no directory, so it applies to the current one.
  ASSERT_EQ(pc::dos::ChDir(dir_.Dos()), 0);
  DeleteMatching("*._KR");
  EXPECT_FALSE(std::filesystem::exists(dir_.Host("ONE._KR")));
  EXPECT_FALSE(std::filesystem::exists(dir_.Host("two._kr")));
  EXPECT_TRUE(std::filesystem::exists(dir_.Host("KEEP.KR2")));
  // Matching files in subdirectories are left alone.
  EXPECT_TRUE(std::filesystem::exists(dir_.Host("sub/DEEP._KR")));
  DeleteMatching("*._KR");  // nothing left: returns at once
}

TEST_F(SmallOpsDos, CursorShapesFollowTheVideoMode) {
  videoMode_ = 3;
  CursorOn();
  videoMode_ = 7;
  CursorOn();
  CursorOff();
  // One shape per call, in order: on in mode 3, on in mode 7, then off.
  EXPECT_EQ(cursorShapes_, (std::vector<uint16_t>{0x0607, 0x0C0D, 0x2020}));
}

}  // namespace
}  // namespace door::testing

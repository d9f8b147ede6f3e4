/*
 * Hands whole lists of archives to ParseInstallDat as text and compares the error, the entries and
 * the disk count that come back. One table holds lists that must be accepted, with their values
 * trimmed of blanks and cut to length. The other holds lists that must be refused, each with its
 * exact message. Entry builds well-formed blocks, which are joined to reach the limits on entries
 * and files.
 */
#include "install/installdat.h"

#include <gtest/gtest.h>

namespace install {
namespace {

TEST(ParseInstallDatTest, EntriesCutsAndEnds) {
  struct Case {
    const char* name;
    std::string text;
    std::vector<InstallDatEntry> entries;
    // Follows the disk numbers, not the number of different disks: the second case has a single
    // entry, on disk 3, and expects 3.
    int diskCount;
  };
  const std::vector<Case> cases = {
      {"two entries, the last without an empty line",
       "1\r\n1\r\nKestrune Programs\r\nPROGS.RUN\r\nORBFLIP\r\n  RIPSTYLE.BAK  \r\n\r\n2\r\n9\r\nScore Lister\r\n"
       "SCORES.RUN\r\nKRSCORES",
       {{1, "Kestrune Programs", "PROGS.RUN", 1, {"ORBFLIP", "RIPSTYLE.BAK"}},
        {9, "Score Lister", "SCORES.RUN", 2, {"KRSCORES"}}},
       2},
      {"a 40-character description keeps 30, names keep 12",
       "3\n2\n" + std::string(40, 'D') + "\nABCDEFGHIJKLMNOP\nVERYLONGNAME.TXT\n",
       {{2, std::string(30, 'D'), "ABCDEFGHIJKL", 3, {"VERYLONGNAME"}}},
       3},
      {"numbers with blanks and text after them, blank separator lines",
       "\n\n 1 disk one\n3 text\nRead me\nTEXT.RUN\nREAD.ME\n   \n\n",
       {{3, "Read me", "TEXT.RUN", 1, {"READ.ME"}}},
       1},
      {"a separator line of tabs and blanks, names with blanks and tabs around them",
       "1\n9\nFirst\nFIRST.RUN   \n\tONE.TXT \n \t  \n1\n9\nSecond\n  SECOND.RUN\t\nTWO.TXT\n",
       {{9, "First", "FIRST.RUN", 1, {"ONE.TXT"}}, {9, "Second", "SECOND.RUN", 1, {"TWO.TXT"}}},
       1},
      {"an empty file", "", {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const InstallDat d = ParseInstallDat(c.text);
    EXPECT_EQ(d.error, "");
    EXPECT_EQ(d.entries, c.entries);
    EXPECT_EQ(d.diskCount, c.diskCount);
  }
}

std::string Entry(int files, int kind = 9) {
  std::string s = "1\n" + std::to_string(kind) + "\nUtility\nU.RUN\n";
  for (int i = 0; i < files; ++i) s += "F" + std::to_string(i) + "\n";
  return s + "\n";
}

TEST(ParseInstallDatTest, WhatTheTablesCannotHoldOrIsNoListIsRefused) {
  std::string twenty, twentyOne;
  for (int i = 0; i < 20; ++i) twenty += Entry(1);
  twentyOne = twenty + Entry(1);
  EXPECT_TRUE(ParseInstallDat(twenty).ok());
  EXPECT_EQ(ParseInstallDat(twenty).entries.size(), 20u);
  // Sixty files in one entry are still accepted, as twenty entries are above; the table below goes
  // one past each limit.
  EXPECT_TRUE(ParseInstallDat(Entry(60)).ok());
  struct Case {
    std::string text;
    std::string error;
  };
  for (const Case& c : {
           Case{twentyOne, "INSTALL.DAT lists more than 20 entries; the installer takes at most 20."},
           Case{Entry(1) + Entry(61),
                "INSTALL.DAT entry 2 names more than 60 files; the installer takes at most 60 per entry."},
           Case{"one\n1\nX\nX.RUN\nF\n", "INSTALL.DAT line 1: a disk number is expected."},
           Case{"1\n\nX\nX.RUN\nF\n", "INSTALL.DAT line 2: a kind (1, 2, 3 or 9) is expected."},
           // Kinds the installer would never install are refused the same way.
           Case{"1\n7\nX\nX.RUN\nF\n", "INSTALL.DAT line 2: a kind (1, 2, 3 or 9) is expected."},
           Case{"1\n0\nX\nX.RUN\nF\n", "INSTALL.DAT line 2: a kind (1, 2, 3 or 9) is expected."},
           Case{Entry(1) + "1\n10\nX\nX.RUN\nF\n", "INSTALL.DAT line 8: a kind (1, 2, 3 or 9) is expected."},
           Case{"1\n1\nX\n  \t\nF\n", "INSTALL.DAT line 4: an archive name is expected."},
           Case{"1\n1\nX\n", "INSTALL.DAT ends inside entry 1."},
           Case{"1\n1\nX\nX.RUN\n\n", "INSTALL.DAT entry 1 names no file."},
           Case{"99999\n1\nX\nX.RUN\nF\n", "INSTALL.DAT line 1: a disk number is expected."},
           Case{"0\n1\nX\nX.RUN\nF\n", "INSTALL.DAT line 1: a disk number is expected."},
       }) {
    const InstallDat d = ParseInstallDat(c.text);
    EXPECT_EQ(d.error, c.error) << c.text;
    // A refusal leaves nothing to install from, even when good entries came first: with 21 entries
    // the first twenty are dropped as well.
    EXPECT_TRUE(d.entries.empty());
  }
}

}  // namespace
}  // namespace install

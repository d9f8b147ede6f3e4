// The installer from its main menu to its closing screen, with a scripted
// keyboard and fixture disks.
#include <gtest/gtest.h>

#include "bbsfiles/records.h"
#include "install/screen.h"
#include "tests/install/program_fixture.h"

namespace install {
namespace {

using namespace install::testing;

// Each test queues its whole key script first, then lets RunInstall carry the installer to its
// end, and only afterwards looks at the recorded screens, the log of archives run and the fixture
// drives. A script therefore has to answer each question in the order it comes up, including the
// ESC that leaves the main menu.
class FlowTest : public InstallProgramTest {};

TEST_F(FlowTest, DefaultDirectoriesAndLeavingTheMenu) {
  struct Case {
    const char* krbbs;  // nullptr: unset
    const char* source;
    const char* destination;
  };
  // The unset case must come first, since nothing in the loop clears the variable again. The
  // second case also shows that the value is put into capitals and given a closing backslash:
  // d:\bbs becomes D:\BBS\.
  for (const Case& c : {Case{nullptr, "A:\\", "C:\\KRBBS\\"}, Case{"d:\\bbs", "A:\\", "D:\\BBS\\"}}) {
    SCOPED_TRACE(c.destination);
    WriteStandardDisk();
    // This file must be gone at the end although the directory screen is cancelled and no archive
    // runs.
    Put("a", "LEFTOVER._KR", "from an earlier run");
    if (c.krbbs) pc::dos::SetEnv("KRBBS", std::string(c.krbbs));
    screens_.clear();
    Type("A");
    Press(kScanF1);  // cancels the directory screen
    Type(kEsc);
    EXPECT_EQ(RunInstall(), 0);
    EXPECT_EQ(Installer().sourceDirectory, c.source);
    EXPECT_EQ(Installer().destinationDirectory, c.destination);
    const std::string form = SeenWith(" 1. Source Directory:");
    EXPECT_NE(form.find(std::string(" 2. Destination Directory: ........ ") + c.destination), std::string::npos)
        << form;
    EXPECT_NE(form.find("N E W   I N S T A L L A T I O N"), std::string::npos);
    EXPECT_TRUE(Runs().empty());
    EXPECT_FALSE(Exists("a", "LEFTOVER._KR"));
    // ESC at the menu clears only row 24: the menu stays on the screen.
    EXPECT_EQ(Row(3).find("K E S T R U N E   B B S   I N S T A L L A T I O N"), 13u);
    // The position counts from 0, so 27 is screen column 28.
    EXPECT_EQ(Row(5).find("Version 4.0, May 1994"), 27u);
    EXPECT_NE(Row(8).find("A. Install New System"), std::string::npos);
    EXPECT_EQ(Row(24), std::string(80, ' '));
  }
}

TEST_F(FlowTest, NewInstallationThenUpdateAndTheClosingScreens) {
  WriteStandardDisk();
  // New installation: defaults, port 3 on the data-file form, no utility.
  Type("A" + kEsc);
  Press(kScanDown);
  Type("3" + kEsc + kEsc);
  // Update: the program files exist now, the menus are found.
  Type("B" + kEsc + "Y" + kEsc);
  // This last ESC leaves the main menu; the one before it closed the update's utility list.
  Type(kEsc);
  EXPECT_EQ(RunInstall(), 0);
  const std::string home = HostDir("KRBBS");
  ASSERT_NE(home, "");
  // Three archives belong to the new installation and one to the update, which runs the programs
  // again but neither the menus, which it finds, nor the texts.
  EXPECT_EQ(Runs(), (std::vector<std::string>{"PROGS.RUN " + home, "MENUS.RUN " + home + "/MENU",
                                              "TEXT.RUN " + home + "/TEXT", "PROGS.RUN " + home}));
  EXPECT_TRUE(Exists("c", "KRBBS/RIPSTYLE.KR2"));
  EXPECT_TRUE(Exists("c", "KRBBS/CONFIG.KR2"));
  // Byte 709 holds the port typed during the new installation; the update must leave it alone.
  EXPECT_EQ(Bytes("c", "KRBBS/CONFIG.KR2")[709], 3);
  // Only the update can ask this, because the drive is empty when the new installation starts.
  EXPECT_EQ(CountSeen("One or more of the files you are about to install already exists"), 1);
  EXPECT_EQ(SeenWith("did not find any menu files"), "");
  // Only the last installation counts.
  EXPECT_EQ(Row(1), "Installation Complete" + std::string(59, ' '));
  EXPECT_EQ(Screen().find("Kestrune BBS is now installed."), std::string::npos);
}

TEST_F(FlowTest, NewInstallationClosingScreenAndThePortParagraph) {
  for (const char* port : {"1", "3", "4"}) {
    SCOPED_TRACE(port);
    // Drive C: starts empty for each port. Files from the pass before would bring up the overwrite
    // question, for which the key script has no answer.
    std::filesystem::remove_all(Host("c"));
    std::filesystem::create_directories(Host("c"));
    WriteStandardDisk();
    Type("A" + kEsc);
    Press(kScanDown);
    Type(std::string(port) + kEsc + kEsc + kEsc);
    EXPECT_EQ(RunInstall(), 0);
    EXPECT_EQ(Row(1), "Kestrune BBS is now installed." + std::string(50, ' '));
    EXPECT_EQ(Row(3).substr(0, 13), "\xFE Please take");
    const std::string screen = Screen();
    // The paragraph belongs to ports 3 and 4 only; port 1 must not show it.
    const size_t at = screen.find("\xFE You specified a modem port other than COM1 or COM2.");
    if (std::string(port) == "1") {
      EXPECT_EQ(at, std::string::npos);
    } else {
      ASSERT_NE(at, std::string::npos);
      // Turns the text position into a screen row: the line breaks before the match are counted
      // and 1 is added, because rows start at 1. Two line breaks before it mean row 3.
      const int row = int(std::count(screen.begin(), screen.begin() + long(at), '\n')) + 1;
      // AttrAt takes the column first. Column 3 is the first letter after the bullet and its
      // blank, so this compares the text colour of the paragraph with that of the first line.
      EXPECT_EQ(AttrAt(3, row), ColourAttribute(8));
      EXPECT_EQ(AttrAt(3, 1), ColourAttribute(1));
    }
  }
}

TEST_F(FlowTest, UpdateAsksForMenusOnlyWhenNoneAreFound) {
  struct Case {
    const char* name;
    bool withConfig;  // a configuration naming C:\KRBBS\MENUS\ with STARTUP.MNU
    std::string answer;
    bool asked;
    bool menusRun;
  };
  // The answer holds the keys for the menu question only. After "Y" an Enter follows, because the
  // menus are then installed and a notice names their directory; the last case needs no key, as
  // nothing is asked.
  for (const Case& c : {Case{"no configuration, answer No", false, "N", true, false},
                        Case{"no configuration, answer Yes", false, "Y" + kEnter, true, true},
                        Case{"the configuration's menu directory holds STARTUP.MNU", true, "", false, false}}) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(Host("c"));
    // Makes the destination directory exist without any program file in it, so no overwrite
    // question comes up.
    Put("c", "KRBBS/placeholder", "");
    if (c.withConfig) {
      bbs::ConfigRecord cfg;
      // Version and node numbers are filled in so that the update accepts the record; a
      // configuration it does not accept ends the program, as the version mismatch test shows.
      cfg.Set(bbs::cfg::version, 400);
      cfg.Set(bbs::cfg::nodeCount, 1);
      cfg.Set(bbs::cfg::thisNode, 1);
      cfg.Set(bbs::cfg::menuDir, "C:\\KRBBS\\MENUS\\");
      Put("c", "KRBBS/CONFIG.KR2", std::string(cfg.bytes.begin(), cfg.bytes.end()));
      // The directory is MENUS, not the MENU that the installer itself creates, so the file is
      // found only if the update follows the configuration.
      Put("c", "KRBBS/MENUS/STARTUP.MNU", "menu");
    }
    WriteStandardDisk();
    screens_.clear();
    Type("B" + kEsc + c.answer + kEsc + kEsc);
    EXPECT_EQ(RunInstall(), 0);
    EXPECT_EQ(SeenWith("Do you want to install the menu files?") != "", c.asked);
    const std::vector<std::string> runs = Runs();
    const bool menusRun =
        std::any_of(runs.begin(), runs.end(), [](const std::string& r) { return r.starts_with("MENUS"); });
    EXPECT_EQ(menusRun, c.menusRun);
    if (c.menusRun) {
      EXPECT_TRUE(Exists("c", "KRBBS/MENU/STARTUP.MNU"));
      EXPECT_NE(SeenWith("Menus have been installed in directory: C:\\KRBBS\\MENU\\"), "");
    }
    // The utilities come next in every case.
    EXPECT_NE(SeenWith("The Following Additional Files Are Available:"), "");
    EXPECT_EQ(Row(1), "Installation Complete" + std::string(59, ' '));
    // The log lies outside drive C:, so clearing the drive does not empty it, and the next case
    // would count this one's archives.
    std::filesystem::remove(root_ + "/runs.log");
  }
}

TEST_F(FlowTest, UpdateOfAConfigurationOfAnotherVersionStopsAfterTheProgramFiles) {
  WriteStandardDisk();
  // One byte short of the 6858 bytes of a configuration the installer writes, and all zero.
  Put("c", "KRBBS/CONFIG.KR2", std::string(6857, '\0'));
  Type("B" + kEsc);
  // The program ends by itself with exit code 1, which is why the script has no ESC for the main
  // menu.
  EXPECT_EQ(RunInstall(), 1);
  // The configuration is looked at only after the program archive has run, and before any menu
  // archive.
  EXPECT_EQ(Runs(), std::vector<std::string>{"PROGS.RUN " + HostDir("KRBBS")});
  EXPECT_NE(std::find(lines_.begin(), lines_.end(), "Version mismatch -- Please run CONFIG program"), lines_.end())
      << Screen();
}

TEST_F(FlowTest, OverwriteQuestionOncePerChoiceAndDeletionAsEachArchiveComesUp) {
  struct Case {
    const char* name;
    std::string answer;
    bool installed;
  };
  for (const Case& c : {Case{"No", "N", false}, Case{"ESC", kEsc, false}, Case{"Yes", "Y", true}}) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(Host("c"));
    std::filesystem::remove(root_ + "/runs.log");
    // Both archives have a file that already exists, yet the question is expected once for the
    // whole choice, not once per archive.
    Put("c", "KRBBS/ORBFLIP", "old");
    Put("c", "KRBBS/GRIDBANE", "old");
    Put("c", "KRBBS/RIPSTYLE.KR2", "mine");
    // The first archive notes whether the second one's file is still there,
    // the second whether its own was deleted.
    WriteDisk({{1,
                1,
                "Orbflip",
                "ONE.RUN",
                {"ORBFLIP", "RIPSTYLE.BAK"},
                "test -e GRIDBANE && echo 'GRIDBANE still there' >> " + root_ + "/runs.log\n"},
               {1,
                1,
                "Gridbane",
                "TWO.RUN",
                {"GRIDBANE"},
                "test -e GRIDBANE && echo 'GRIDBANE not deleted' >> " + root_ + "/runs.log\n"},
               {1, 2, "Menu Files", "MENUS.RUN", {"STARTUP.MNU"}},
               {1, 3, "Text Files", "TEXT.RUN", {"READ.ME"}}});
    screens_.clear();
    // After No or ESC the installer is back at the main menu, so a single further ESC ends the
    // run. Yes leads on to the data-file form, which needs one of its own.
    Type("A" + kEsc + c.answer);
    if (c.installed) Type(kEsc);  // the data-file form; the utilities list is empty
    Type(kEsc);
    EXPECT_EQ(RunInstall(), 0);
    EXPECT_EQ(CountSeen("One or more of the files you are about to install already exists"), 1);
    const std::string home = HostDir("KRBBS");
    // With No or ESC nothing may have been deleted: both files still hold "old", and no archive
    // has run.
    if (!c.installed) {
      EXPECT_TRUE(Runs().empty());
      EXPECT_EQ(Bytes("c", "KRBBS/ORBFLIP"), (std::vector<uint8_t>{'o', 'l', 'd'}));
      EXPECT_EQ(Bytes("c", "KRBBS/GRIDBANE"), (std::vector<uint8_t>{'o', 'l', 'd'}));
      EXPECT_EQ(Row(24), std::string(80, ' '));
      EXPECT_EQ(Installer().installState, kNothingInstalled);
    } else {
      // The log proves the order. GRIDBANE is still there while the first archive runs, and the
      // missing "not deleted" line shows that it was gone before the second one started.
      EXPECT_EQ(Runs(), (std::vector<std::string>{"ONE.RUN " + home, "GRIDBANE still there", "TWO.RUN " + home,
                                                  "MENUS.RUN " + home + "/MENU", "TEXT.RUN " + home + "/TEXT"}));
      // An existing RIP style stays; the new default stays beside it.
      EXPECT_EQ(Bytes("c", "KRBBS/RIPSTYLE.KR2"), (std::vector<uint8_t>{'m', 'i', 'n', 'e'}));
      EXPECT_TRUE(Exists("c", "KRBBS/RIPSTYLE.BAK"));
      EXPECT_NE(SeenWith("No Additional Programs Available"), "");
      EXPECT_EQ(Row(1), "Kestrune BBS is now installed." + std::string(50, ' '));
    }
  }
}

TEST_F(FlowTest, DiskPromptsFollowTheDiskInTheDrive) {
  WriteDisk(
      {{1, 9, "Utility on disk one", "ONE.RUN", {"ONE.TXT"}}, {2, 9, "Utility on disk two", "TWO.RUN", {"two.txt"}}});
  // Install Utilities: the disk-2 utility, then the disk-1 one.
  Type("D" + kEsc + "B" + " " + kEnter + "A" + " " + kEnter + kEsc + kEsc);
  // The utility on disk 2 is chosen first. Disk 1 is in the drive at the start, so the first
  // prompt asks for disk 2, and going back to the other utility asks for disk 1.
  EXPECT_EQ(RunInstall(), 0);
  const std::string two = SeenWith("Please place installation disk 2 in drive A:\\");
  const std::string one = SeenWith("Please place installation disk 1 in drive A:\\");
  ASSERT_NE(two, "");
  ASSERT_NE(one, "");
  EXPECT_NE(two.find("Press any key when ready."), std::string::npos);
  const std::string list = SeenWith("The Following Additional Files Are Available:");
  EXPECT_NE(RowOf(list, 20).find("These are optional Kestrune components."), std::string::npos) << list;
  EXPECT_NE(RowOf(list, 21).find("Select those you would like to install."), std::string::npos) << list;
  EXPECT_NE(RowOf(list, 7).find("A. Utility on disk one"), std::string::npos) << list;
  // Finds where a screen stands in the recording; comparing two such places tells which prompt was
  // shown first.
  auto at = [&](const std::string& s) { return std::find(screens_.begin(), screens_.end(), s); };
  EXPECT_LT(at(two), at(one));
  const std::string files = SeenWith("The following files were installed:");
  // INSTALL.DAT lists this file as "two.txt"; the screen shows it in capitals.
  EXPECT_NE(files.find("\n  TWO.TXT "), std::string::npos) << files;
  EXPECT_EQ(Installer().currentDisk, 1);
  EXPECT_EQ(Runs().size(), 2u);
}

TEST_F(FlowTest, ProgramsOnTwoDisksPromptBetweenThemAndForDiskOneAgainLater) {
  WriteDisk(
      {{1, 1, "Disk one programs", "ONE.RUN", {"ORBFLIP"}}, {2, 1, "Disk two programs", "TWO.RUN", {"GRIDBANE"}}});
  // Twice "Install New System": the second time over the first one's files.
  Type("A" + kEsc + " " + kEsc);
  // The first Y allows overwriting, the two blanks answer the prompts for disk 1 and disk 2, ESC
  // closes the data-file form, and the second Y answers the warning about existing data files.
  // There is no utility, so the last ESC is for the main menu.
  Type("A" + kEsc + "Y" + " " + " " + kEsc + "Y" + kEsc);
  EXPECT_EQ(RunInstall(), 0);
  std::vector<int> prompts;
  // Collects the disk numbers in the order the prompts were recorded. The first installation asks
  // only for disk 2; the second finds disk 2 still in the drive and so asks for 1 and then 2.
  for (const std::string& screen : screens_)
    for (int d : {1, 2})
      if (screen.find("Please place installation disk " + std::to_string(d) + " in drive A:\\") != std::string::npos)
        prompts.push_back(d);
  EXPECT_EQ(prompts, (std::vector<int>{2, 1, 2}));
  EXPECT_EQ(Runs().size(), 4u);
}

TEST_F(FlowTest, UtilityListAndInstallingScreens) {
  // 19 utilities: only A to R are offered. The last entry has no final
  // empty line, and a description of 40 characters shows 30.
  std::vector<DiskEntry> disk;
  // The descriptions run from "Utility a" to "Utility s", so the letter in the text shows which
  // list letter an entry should have.
  for (int i = 0; i < 19; ++i)
    disk.push_back({1,
                    9,
                    "Utility " + std::string(1, char('a' + i)),
                    "U" + std::to_string(i) + ".RUN",
                    {"U" + std::to_string(i) + ".TXT"}});
  // With this the list has 20 entries, the most the installer takes. The digits begin at character
  // 31, so they show whether the description was cut at 30.
  disk.push_back({1, 1, std::string(30, 'P') + "0123456789", "PROGS.RUN", {"ORBFLIP"}});
  WriteDisk(disk, false);
  // R is the last letter offered and picks the eighteenth utility. Enter goes on from the screen
  // of installed files, and ESC leaves the list.
  Type("D" + kEsc + "R" + kEnter + kEsc);
  Type("A" + kEsc + kEsc + kEsc + kEsc);
  EXPECT_EQ(RunInstall(), 0);
  // Eighteen items fill rows 7 to 24; the list's own line takes row 24.
  const std::string list = SeenWith("Q. Utility q");
  EXPECT_NE(list.find("The Following Additional Files Are Available:"), std::string::npos) << list;
  EXPECT_NE(RowOf(list, 7).find("A. Utility a"), std::string::npos) << list;
  EXPECT_EQ(list.find("S. Utility s"), std::string::npos);
  EXPECT_NE(SeenWith("Installing Utility r"), "");
  const std::string installing = SeenWith("Installing " + std::string(30, 'P'));
  EXPECT_NE(installing, "");
  // The last P and the first digit side by side would mean that more than 30 characters were
  // shown.
  EXPECT_EQ(installing.find("PPP0"), std::string::npos);
  EXPECT_NE(installing.find("Please Wait"), std::string::npos);
  // One archive for utility r and one for the programs; choosing from the list must not run any
  // other.
  EXPECT_EQ(Runs().size(), 2u);
}

TEST_F(FlowTest, NoUtilitiesShowsAMessageForTwoAndAHalfSeconds) {
  WriteDisk({{1, 1, "Programs", "PROGS.RUN", {"ORBFLIP"}}});
  Type("D" + kEsc + kEsc);
  // Times on the simulated clock; 0 means that the moment has not come yet.
  uint64_t shown = 0, back = 0;
  // Interrupt 0x16 is the BIOS keyboard service. The first call after the message has been seen
  // marks the moment the installer turns to the keyboard again.
  pc::VectorHook watch(vm_.machine(), 0x16, [&](pc::Regs& r) {
    if (shown && !back) back = vm_.clock().Now();
    // Hands the call on to the handler that was there before; without this the installer would get
    // no keys.
    watch.Chain(r);
  });
  // Interrupt 0x1A is the BIOS clock service. The first call with the message on the screen marks
  // the start of the wait.
  pc::VectorHook clockWatch(vm_.machine(), 0x1A, [&](pc::Regs& r) {
    if (!shown && Screen().find("No Additional Programs Available") != std::string::npos) shown = vm_.clock().Now();
    clockWatch.Chain(r);
  });
  EXPECT_EQ(RunInstall(), 0);
  ASSERT_NE(shown, 0u);
  // The BIOS clock moves about every 55 milliseconds, so a wait of 2.5 seconds is not exact, and
  // the limits leave room on both sides. If the keyboard were never read again, back would stay 0,
  // the unsigned difference would wrap to a huge number and the upper limit would fail.
  EXPECT_GE(back - shown, pc::sim::Millis(2450));
  EXPECT_LT(back - shown, pc::sim::Millis(2700));
}

TEST_F(FlowTest, ArchiveThatCannotRunIsNamedAndTheInstallationGoesOn) {
  WriteDisk({{1, 1, "Programs", "PROGS.RUN", {"ORBFLIP"}}, {1, 2, "Menus", "MENUS.RUN", {"STARTUP.MNU"}}});
  // The archive stays listed in INSTALL.DAT but is gone from the disk; the next line makes the
  // other failure, a file that is there but cannot be executed.
  std::filesystem::remove(Host("a", "PROGS.RUN"));
  Put("a", "MENUS.RUN", "not a program");
  // One Enter for each of the two notices, then ESC for the data-file form and ESC for the main
  // menu.
  Type("A" + kEsc + kEnter + kEnter + kEsc + kEsc);
  EXPECT_EQ(RunInstall(), 0);
  EXPECT_NE(SeenWith("Could not run A:\\PROGS.RUN: it is not on the disk."), "");
  EXPECT_NE(SeenWith("Could not run A:\\MENUS.RUN: it is not a program."), "");
  // The data files are still written after both failures, so a failed archive does not end the
  // installation.
  EXPECT_TRUE(Exists("c", "KRBBS/CONFIG.KR2"));
  EXPECT_EQ(Row(1), "Kestrune BBS is now installed." + std::string(50, ' '));
}

TEST_F(FlowTest, MissingOrOversizedInstallDatEndsTheProgram) {
  struct Case {
    std::string dat;  // empty: no file
    std::string line;
  };
  std::string many;
  // Six lines make an entry: disk, kind, description, archive, one file and the empty line that
  // separates it from the next. Twenty-one of them are one more than the limit.
  for (int i = 0; i < 21; ++i) many += "1\r\n9\r\nU\r\nU.RUN\r\nU.TXT\r\n\r\n";
  // The last case has 1,100,000 bytes, just above 1024 KB, which is 1,048,576 bytes.
  for (const Case& c : {Case{"", "Error: Could not open INSTALL.DAT file"},
                        Case{many, "Error: INSTALL.DAT lists more than 20 entries; the installer takes at most 20."},
                        Case{std::string(1100000, '1'), "Error: INSTALL.DAT is larger than 1024 KB."}}) {
    // Takes away the file of the case before, so an empty string really means that there is no
    // INSTALL.DAT.
    std::filesystem::remove(Host("a", "INSTALL.DAT"));
    if (!c.dat.empty()) Put("a", "INSTALL.DAT", c.dat);
    lines_.clear();
    Type("D" + kEsc);
    EXPECT_EQ(RunInstall(), 1);
    EXPECT_NE(Screen().find(c.line), std::string::npos) << Screen();
  }
}

// The sysop's log of an installer run: its start, the error it showed (not
// the lines of its screens), its end.
TEST_F(FlowTest, TheLogHoldsTheErrorNotTheScreens) {
  std::vector<std::string> log;
  // The sink is given a view of each line; emplace_back makes a string of its own from it, so the
  // text can still be compared after the run.
  vm_.machine().SetLogSink([&](std::string_view line) { log.emplace_back(line); });
  std::filesystem::remove(Host("a", "INSTALL.DAT"));
  Type("D" + kEsc);
  EXPECT_EQ(RunInstall(), 1);
  // An ASSERT, because the checks below index the three lines.
  ASSERT_EQ(log.size(), 3u) << ::testing::PrintToString(log);
  // rfind with position 0 tests only the beginning of the line: the result is 0 when the line
  // starts with the text.
  EXPECT_EQ(log[0].rfind("start ", 0), 0u) << log[0];
  EXPECT_NE(log[0].find(", line none, terminal local"), std::string::npos) << log[0];
  EXPECT_EQ(log[1].rfind("Error: Could not open INSTALL.DAT file ", 0), 0u) << log[1];
  EXPECT_EQ(log[2], "exit 1: error");
}

TEST_F(FlowTest, InstallDatRefusalStandsOnAScreenOfItsOwn) {
  // Kind 7 is no kind the installer installs.
  Put("a", "INSTALL.DAT", "1\r\n7\r\nSomething\r\nSOME.RUN\r\nSOME.TXT\r\n");
  // No key follows for the main menu: the refusal ends the program with exit code 1.
  Type("D" + kEsc);
  EXPECT_EQ(RunInstall(), 1);
  const std::string screen = Screen();
  EXPECT_NE(RowOf(screen, 4).find("Error: INSTALL.DAT line 2: a kind (1, 2, 3 or 9) is expected."), std::string::npos)
      << screen;
  EXPECT_NE(RowOf(screen, 7).find("Kestrune Software for assistance."), std::string::npos) << screen;
  // Text of the directory screen must not be left around the message; this line and the next look
  // for two pieces of it.
  EXPECT_EQ(screen.find("Choose the source and target"), std::string::npos) << screen;
  EXPECT_EQ(screen.find("installation disk. This is"), std::string::npos) << screen;
  EXPECT_TRUE(Runs().empty());
}

TEST_F(FlowTest, TabsAndBlanksInInstallDatAreBlanks) {
  WriteStandardDisk();
  // A separator line of a tab among blanks, an archive name with blanks
  // after it and a file name with a tab before it.
  Put("a", "INSTALL.DAT",
      "1\r\n9\r\nHigh Score Lister\r\nSCORES.RUN   \r\nKRSCORES\r\n  \t \r\n"
      "1\r\n9\r\nDrop File Documentation\r\nDROPDOC.RUN\r\n\tDROPFILE.TXT\r\n");
  // B is installed before A, so the log below also shows that each letter picked its own entry.
  Type("D" + kEsc + "B" + kEnter + "A" + kEnter + kEsc + kEsc);
  EXPECT_EQ(RunInstall(), 0);
  const std::string list = SeenWith("The Following Additional Files Are Available:");
  // Two entries appear only if the line of blanks and a tab counts as an empty separator.
  EXPECT_NE(list.find("A. High Score Lister"), std::string::npos) << list;
  EXPECT_NE(list.find("B. Drop File Documentation"), std::string::npos) << list;
  // Blanks kept after SCORES.RUN would make a name that is not on the disk, and this notice would
  // appear.
  EXPECT_EQ(SeenWith("Could not run"), "");
  const std::string home = HostDir("KRBBS");
  EXPECT_EQ(Runs(), (std::vector<std::string>{"DROPDOC.RUN " + home, "SCORES.RUN " + home}));
  EXPECT_TRUE(Exists("c", "KRBBS/DROPFILE.TXT"));
  EXPECT_TRUE(Exists("c", "KRBBS/KRSCORES"));
}

TEST_F(FlowTest, AUtilityOfManyFilesKeepsItsInstalledFilesScreenWhole) {
  struct Case {
    int files;
    int firstColumnRows;  // names in the first column
  };
  // Up to 16 names stand in one column; longer lists are shared out evenly, rounded up: 17 names
  // in two columns give 9 rows, 40 in three give 14, and 60 in four give 15.
  for (const Case& c : {Case{16, 16}, Case{17, 9}, Case{40, 14}, Case{60, 15}}) {
    SCOPED_TRACE(c.files);
    std::vector<std::string> names;
    for (int i = 1; i <= c.files; ++i) names.push_back("FILE" + std::to_string(i) + ".DAT");
    WriteDisk({{1, 9, "Big Utility", "BIG.RUN", names}});
    screens_.clear();
    Type("D" + kEsc + "A" + kEnter + kEsc + kEsc);
    EXPECT_EQ(RunInstall(), 0);
    const std::string shown = SeenWith("The following files were installed:");
    ASSERT_NE(shown, "");
    EXPECT_NE(RowOf(shown, 1).find("I N S T A L L   U T I L I T I E S"), std::string::npos) << shown;
    EXPECT_NE(RowOf(shown, 4).find("The following files were installed:"), std::string::npos) << shown;
    // The blanks around each name show that it is whole and that no neighbouring column has
    // written over it.
    for (const std::string& n : names) EXPECT_NE(shown.find("  " + n + " "), std::string::npos) << n;
    // Read down the columns.
    EXPECT_EQ(RowOf(shown, 6).find("  FILE1.DAT "), 0u) << shown;
    // The names start on row 6, so the last one of the first column is on row 5 plus its number:
    // with 17 files, FILE9.DAT is on row 14.
    EXPECT_EQ(RowOf(shown, 5 + c.firstColumnRows).find("  FILE" + std::to_string(c.firstColumnRows) + ".DAT "), 0u)
        << shown;
    EXPECT_NE(shown.find("Press [ENTER]:"), std::string::npos) << shown;
    // The next case installs files of the same names; left in place, they would bring up an
    // overwrite question that the script does not answer.
    std::filesystem::remove_all(Host("c"));
    std::filesystem::create_directories(Host("c"));
    std::filesystem::remove(root_ + "/runs.log");
  }
}

TEST_F(FlowTest, AnUpdateKeepsTheInstallersColoursWhateverTheConfigurationHolds) {
  WriteStandardDisk();
  // A configuration whose colour table is all zero: black on black.
  bbs::ConfigRecord cfg;
  cfg.Set(bbs::cfg::version, 400);
  cfg.Set(bbs::cfg::nodeCount, 1);
  cfg.Set(bbs::cfg::thisNode, 1);
  cfg.Set(bbs::cfg::menuDir, "C:\\KRBBS\\MENU\\");
  Put("c", "KRBBS/CONFIG.KR2", std::string(cfg.bytes.begin(), cfg.bytes.end()));
  Put("c", "KRBBS/MENU/STARTUP.MNU", "menu");
  std::vector<uint8_t> listAttrs;
  // The list's colours have to be read while it is on the screen, because the closing screen
  // replaces it before RunInstall returns. The keyboard interrupt is a moment when the list is
  // complete and waiting.
  pc::VectorHook watch(vm_.machine(), 0x16, [&](pc::Regs& r) {
    if (listAttrs.empty() && Screen().find("The Following Additional Files Are Available:") != std::string::npos)
      for (int col : {1, 18}) listAttrs.push_back(AttrAt(col, 4));
    watch.Chain(r);
  });
  // The menu file is found through the configuration and no program file exists yet, so neither
  // question comes up: ESC accepts the directories, ESC leaves the list, ESC leaves the menu.
  Type("B" + kEsc + kEsc + kEsc);
  EXPECT_EQ(RunInstall(), 0);
  EXPECT_EQ(Bytes("c", "KRBBS/CONFIG.KR2")[2146 + 1], 0);  // the table itself is the BBS's
  // The list's title in colour 10, the closing screen in colour 1.
  EXPECT_EQ(listAttrs, (std::vector<uint8_t>{3, 5}));
  EXPECT_EQ(AttrAt(1, 1), 3);
  EXPECT_EQ(Row(1), "Installation Complete" + std::string(59, ' '));
}

TEST_F(FlowTest, TheQuestionScreenShowsItsCancelLineAboveTheFormsHints) {
  WriteStandardDisk();
  Type("C" + kEsc);
  Press(kScanF1);
  Type(kEsc);
  EXPECT_EQ(RunInstall(), 0);
  const std::string form = SeenWith("Line 5 - Enter the name of the directory");
  ASSERT_NE(form, "");
  // The three checks cover neighbouring rows: the end of the help text on 22, the cancel line on
  // 23 and the form's own hint on 24. None may cover another.
  EXPECT_NE(RowOf(form, 22).find("program to place the files for the default subboards."), std::string::npos) << form;
  EXPECT_NE(RowOf(form, 23).find(" Press F1 to Cancel "), std::string::npos) << form;
  EXPECT_NE(RowOf(form, 24).find(" Press ESC or Right Button when Done "), std::string::npos) << form;
  EXPECT_FALSE(Exists("c", "KRBBS/CONFIG.KR2"));
}

TEST_F(FlowTest, ADataFileErrorStartsALineOfItsOwn) {
  WriteStandardDisk();
  // CONFIG.KR2 cannot be made where a directory of that name is.
  std::filesystem::create_directories(Host("c", "KRBBS/CONFIG.KR2"));
  Type("C" + kEsc + kEsc);
  // The exit code is the DOS error itself, 5, the same number the message on the screen shows.
  EXPECT_EQ(RunInstall(), pc::dos::kAccessDenied);
  const std::string screen = Screen();
  // Rows start at 1, so 0 means that the text was not found.
  int wait = 0, error = 0;
  for (int r = 1; r <= 25; ++r) {
    if (Row(r).find("Please Wait") != std::string::npos) wait = r;
    if (Row(r).find("I/O Error Code = 5") != std::string::npos) error = r;
  }
  ASSERT_NE(wait, 0) << screen;
  ASSERT_GT(error, wait) << screen;
  // Position 0 means that the message begins in the first column instead of following "Please
  // Wait" or other text.
  EXPECT_EQ(Row(error).find("I/O Error Code = 5"), 0u) << screen;
}

}  // namespace
}  // namespace install

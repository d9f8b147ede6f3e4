// Where the installer writes: destinations refused on the directory screen
// when their directories would not fit the data files, everything inside
// the destination otherwise, and lists that cannot be used named instead of
// skipped in silence.
#include <gtest/gtest.h>

#include "bbsfiles/tree.h"
#include "doorkit/files/fileshare.h"
#include "doorkit/startup/callinfo.h"
#include "doorkit/startup/doorstartup.h"
#include "install/directories.h"
#include "tests/install/program_fixture.h"

namespace install {
namespace {

using namespace install::testing;

namespace fs = std::filesystem;

// 29 characters: the longest destination a new system takes.
const std::string kLongest = "C:\\KESTRUNE\\NODES\\ONE\\HOME123";

class DestinationTest : public InstallProgramTest {
 protected:
  DestinationTest() { WriteStandardDisk(); }
  // Every file and directory below C:.
  std::vector<std::string> DriveC() const {
    std::vector<std::string> all;
    for (const auto& e : fs::recursive_directory_iterator(Host("c"))) all.push_back(e.path().string());
    return all;
  }
  // The directory form: the destination typed into field 2, then Enter.
  void TypeDestination(const std::string& dir) {
    Press(kScanDown);
    Type(dir + kEnter);
  }
};

TEST_F(DestinationTest, OneCharacterTooLongIsRefusedOnTheDirectoryScreenAndNothingIsWritten) {
  ASSERT_EQ(kLongest.size(), 29u);
  struct Case {
    const char* choice;
    std::string destination;
    std::string refusal;
  };
  for (const Case& c : {
           Case{"A", kLongest + "4", "Destination Directory may be at most 29 characters long; yours has 30."},
           Case{"C", kLongest + "4", "Destination Directory may be at most 29 characters long; yours has 30."},
           // An update writes only the menu directory into the configuration.
           Case{"B", kLongest + "4\\LEVEL2\\AB",
                "Destination Directory may be at most 39 characters long; yours has 40."},
           // A relative name counts in its full form.
           Case{"A", "C:" + kLongest.substr(3) + "4",
                "Destination Directory may be at most 29 characters long; yours has 30."},
       }) {
    SCOPED_TRACE(c.destination);
    fs::remove_all(Host("c"));
    fs::create_directories(Host("c"));
    screens_.clear();
    Type(c.choice);
    TypeDestination(c.destination);
    Press(kScanF1);  // the form again, on the destination: cancel
    Type(kEsc);
    EXPECT_EQ(RunInstall(), 0);
    const std::string refused = SeenWith(c.refusal);
    ASSERT_NE(refused, "") << Screen();
    // Below the form, above the help text, the field showing the full form.
    EXPECT_NE(RowOf(refused, 6).find(c.refusal), std::string::npos) << refused;
    EXPECT_NE(RowOf(refused, 8).find("Choose the source and target directories"), std::string::npos) << refused;
    EXPECT_NE(RowOf(refused, 5).find(c.destination.substr(c.destination.size() - 8)), std::string::npos) << refused;
    EXPECT_TRUE(DriveC().empty());
    EXPECT_TRUE(Runs().empty());
    EXPECT_EQ(Installer().installState, kNothingInstalled);
  }
}

TEST_F(DestinationTest, TheLongestAcceptedInstallsASystemWhoseGamesStart) {
  // The installer makes the last level; the ones above are the sysop's.
  fs::create_directories(Host("c", "KESTRUNE/NODES/ONE"));
  Type("A");
  TypeDestination(kLongest);
  Type(kEsc);         // the five questions, as they are
  Type(kEsc + kEsc);  // no utility, then leave
  EXPECT_EQ(RunInstall(), 0);
  EXPECT_EQ(SeenWith("may be at most"), "");
  EXPECT_EQ(Row(1), "Kestrune BBS is now installed." + std::string(50, ' '));
  const std::string home = kLongest + "\\";
  const std::string rel = "KESTRUNE/NODES/ONE/HOME123";

  // Every directory the files name is whole, and inside the destination.
  const std::vector<uint8_t> config = Bytes("c", rel + "/CONFIG.KR2");
  ASSERT_EQ(config.size(), 6858u);
  for (const auto& [field, want] :
       std::vector<std::pair<bbs::StringField, std::string>>{{bbs::cfg::systemDir, home},
                                                             {bbs::cfg::dataDir, home},
                                                             {bbs::cfg::chatDir, home},
                                                             {bbs::cfg::textDir, home + "TEXT\\"},
                                                             {bbs::cfg::menuDir, home + "MENU\\"}})
    EXPECT_EQ(S(config, field.off, field.cap), want) << field.off;
  const std::vector<uint8_t> subs = Bytes("c", rel + "/SUBBOARD.KR2");
  ASSERT_GT(subs.size(), 141u + 160u);
  EXPECT_EQ(L(subs, 20), 3);
  EXPECT_EQ(S(subs, 141 + 26, 40), home + "SUBS\\");
  const std::vector<uint8_t> areas = Bytes("c", rel + "/FILEDIR.KR2");
  ASSERT_GT(areas.size(), 141u + 160u);
  EXPECT_EQ(S(areas, 141 + 26, 40), home + "UPLOADS\\");
  EXPECT_EQ(S(areas, 141 + 114, 38), home + "UPLOADS\\");
  EXPECT_EQ(S(Bytes("c", rel + "/UPLOADS/UPLOADS.Kr2"), 12 + 85, 45), home + "UPLOADS\\");
  for (const char* f : {"SUBS/MAIL.HDR", "SUBS/GENERAL.MBR", "UPLOADS/UPLOADS.Kr2", "MENU/STARTUP.MNU", "TEXT/READ.ME"})
    EXPECT_TRUE(Exists("c", rel + "/" + f)) << f;
  // Nothing beside it: only the destination and the directories above it.
  const std::string inside = Find("c", rel);
  for (const std::string& p : DriveC())
    EXPECT_TRUE(p == inside || p.starts_with(inside + "/") || inside.starts_with(p + "/")) << p;

  // A game started there finds its user file and runs for the sysop.
  lines_.clear();
  std::string user;
  EXPECT_EQ(RunAsGame(home,
                      [&] {
                        ASSERT_EQ(ChangeDirectory(kLongest), 0);
                        door::DoorStartup();
                        user = door::CallInfo().userName;
                      }),
            0);
  EXPECT_EQ(user, "SYSOP");
  EXPECT_EQ(std::find(lines_.begin(), lines_.end(), "Error: Could not open USER.KR2"), lines_.end());
}

TEST_F(DestinationTest, ARelativeDestinationIsTakenInFullOnce) {
  // C: is at its root: C:BBS\..\KRBBS is C:\KRBBS\, also after the
  // installer has moved into MENU and TEXT.
  Type("A");
  TypeDestination("C:BBS\\..\\KRBBS");
  Type(kEsc + kEsc + kEsc);
  EXPECT_EQ(RunInstall(), 0);
  EXPECT_EQ(Installer().destinationDirectory, "C:\\KRBBS\\");
  const std::string home = HostDir("KRBBS");
  ASSERT_NE(home, "");
  EXPECT_EQ(Runs(), (std::vector<std::string>{"PROGS.RUN " + home, "MENUS.RUN " + home + "/MENU",
                                              "TEXT.RUN " + home + "/TEXT"}));
  EXPECT_TRUE(Exists("c", "KRBBS/CONFIG.KR2"));
  EXPECT_FALSE(Exists("c", "BBS"));
}

TEST_F(DestinationTest, ASubboardDirectoryTooLongForTheListIsAskedForAgain) {
  const std::string tooLong = "C:\\MESSAGES\\" + std::string(28, 'M');  // 40, 41 with its backslash
  Type("C" + kEsc);
  for (int i = 0; i < 4; ++i) Press(kScanDown);
  Type(tooLong + kEnter);
  // Back on line 5: a shorter one.
  Type("C:\\MSGS" + kEnter);
  Type(kEsc);
  EXPECT_EQ(RunInstall(), 0);
  const std::string refused = SeenWith("Subboard Directory may be at most 39 characters long; yours has 40.");
  ASSERT_NE(refused, "") << Screen();
  EXPECT_NE(RowOf(refused, 8).find("Subboard Directory may be"), std::string::npos) << refused;
  EXPECT_NE(RowOf(refused, 9).find("These inputs will help"), std::string::npos) << refused;
  EXPECT_TRUE(Exists("c", "MSGS/MAIL.HDR"));
  EXPECT_FALSE(Exists("c", "MESSAGES"));
}

// Lists that would take an area are checked before anything is added; one
// that cannot be used is left as it is, named, and the closing screen says
// what is missing.
TEST_F(DestinationTest, UnusableAreaListsAreNamedAndTheInstallationIsNotCalledComplete) {
  // A file list holding GAMES, written as the BBS writes it.
  auto fileList = [this] {
    fs::create_directories(Host("c", "KRBBS"));
    ASSERT_EQ(RunInstaller("A:\\INSTALL.EXE", {},
                           [] {
                             door::FileShareInit();
                             door::RecFile f;
                             ASSERT_TRUE(bbs::CreateRecordFile(f, "C:\\KRBBS\\FILEDIR.KR2", bbs::kAreaRecordSize,
                                                               bbs::kAreaHeaderArea));
                             bbs::FileAreaRecord r;
                             r.Set(bbs::area::stem, "GAMES");
                             bbs::TreeInsert(f, r.bytes, 0, bbs::KeyOrder(8));
                             door::RecFileClose(f);
                           }),
              0);
  };
  auto patch = [this](const std::string& rel, size_t at, int32_t value) {
    std::vector<uint8_t> b = Bytes("c", rel);
    ASSERT_GE(b.size(), at + 4);
    door::PutLongint(b.data(), at, value);
    Put("c", rel, std::string(b.begin(), b.end()));
  };
  struct Case {
    const char* name;
    std::function<void()> before;
    const char* file;   // below C:\KRBBS
    std::string keys;   // after the five questions, up to the notice
    std::string named;  // the notice on the file-creation screen
    std::string missing;
  };
  const std::string uploads = "The upload area UPLOADS was not added";
  const std::vector<Case> cases = {
      {"FILEDIR.KR2 holding text", [this] { Put("c", "KRBBS/FILEDIR.KR2", "Files: uploads, games\r\n"); },
       "FILEDIR.KR2", "Y", "C:\\KRBBS\\FILEDIR.KR2 is not a file-area list.", uploads},
      {"FILEDIR.KR2 whose tree root lies past its end",
       [&] {
         fileList();
         patch("KRBBS/FILEDIR.KR2", 12, 999);
       },
       "FILEDIR.KR2", "Y", "C:\\KRBBS\\FILEDIR.KR2 is damaged.", uploads},
      {"FILEDIR.KR2 whose tree loops",
       [&] {
         fileList();
         patch("KRBBS/FILEDIR.KR2", 141 + 1, 1);  // GAMES is its own left child
       },
       "FILEDIR.KR2", "Y", "C:\\KRBBS\\FILEDIR.KR2 is damaged.", uploads},
      {"SUBBOARD.KR2 of another record size",
       [this] {
         std::string b(12 + 129 + 16 * 128, '\0');
         b[0] = 10;
         b[2] = char(128);
         b[4] = char(141);
         Put("c", "KRBBS/SUBBOARD.KR2", b);
       },
       "SUBBOARD.KR2", "Y", "C:\\KRBBS\\SUBBOARD.KR2 is not a subboard list.", "The subboard list was left as it is"},
      {"SUBBOARD.KR2 that is a directory", [this] { fs::create_directories(Host("c", "KRBBS/SUBBOARD.KR2")); }, nullptr,
       "", "C:\\KRBBS\\SUBBOARD.KR2 cannot be opened.", "The subboard list was left as it is"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(Host("c"));
    fs::create_directories(Host("c"));
    fs::remove(root_ + "/runs.log");
    c.before();
    const std::vector<uint8_t> before = c.file ? Bytes("c", std::string("KRBBS/") + c.file) : std::vector<uint8_t>{};
    screens_.clear();
    Type("A" + kEsc + kEsc + c.keys + kEnter + kEsc + kEsc);
    EXPECT_EQ(RunInstall(), 0);
    const std::string notice = SeenWith("Some of the data files could not be completed:");
    ASSERT_NE(notice, "") << Screen();
    EXPECT_NE(notice.find("\n  " + c.named + " "), std::string::npos) << notice;
    EXPECT_NE(notice.find("\n  " + c.missing + ". "), std::string::npos) << notice;
    EXPECT_NE(notice.find("Press [ENTER]:"), std::string::npos) << notice;
    // The list is as it was; everything else is there.
    if (c.file) {
      EXPECT_EQ(Bytes("c", std::string("KRBBS/") + c.file), before);
    }
    EXPECT_EQ(Bytes("c", "KRBBS/USER.KR2").size(), 4236u);
    // The closing screen names what is missing instead of claiming success.
    EXPECT_EQ(Screen().find("Kestrune BBS is now installed."), std::string::npos) << Screen();
    EXPECT_EQ(Row(1), "Kestrune BBS is installed, but not completely:" + std::string(34, ' '));
    const std::string name = c.named.substr(std::string("C:\\KRBBS\\").size());
    EXPECT_NE(Row(3).find("  " + c.missing + " (" + name.substr(0, name.size() - 1) + ")."), std::string::npos)
        << Screen();
    EXPECT_NE(Screen().find("then choose \"File Creation Only\""), std::string::npos);
  }
}

// The other side: lists that can be used are completed without a word.
TEST_F(DestinationTest, UsableListsAreCompletedWithoutANotice) {
  Put("c", "KRBBS/placeholder", "");
  ASSERT_EQ(RunInstaller("A:\\INSTALL.EXE", {},
                         [] {
                           door::FileShareInit();
                           door::RecFile f;
                           for (const char* name : {"C:\\KRBBS\\FILEDIR.KR2", "C:\\KRBBS\\SUBBOARD.KR2"}) {
                             ASSERT_TRUE(bbs::CreateRecordFile(f, name, bbs::kAreaRecordSize, bbs::kAreaHeaderArea));
                             door::RecFileClose(f);
                           }
                         }),
            0);
  Type("C" + kEsc + kEsc + "Y" + kEsc);
  EXPECT_EQ(RunInstall(), 0);
  EXPECT_EQ(SeenWith("could not be completed"), "");
  EXPECT_EQ(L(Bytes("c", "KRBBS/FILEDIR.KR2"), 20), 1);
  EXPECT_TRUE(Installer().dataFilesSkipped.empty());
}

}  // namespace
}  // namespace install

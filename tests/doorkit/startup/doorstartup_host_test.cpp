// Start-ups under the Kestrune BBS: its CONFIG.KR2 and USER.KR2 in the
// current directory and its resident service on interrupt 7Eh.
#include "bbsfiles/records.h"
#include "doorkit/comm/comport.h"
#include "doorkit/comm/hostservice.h"
#include "doorkit/files/fileshare.h"
#include "doorstartup_fixture.h"
#include "pc/machine/machine.h"

namespace door {
namespace {

using testing::CallerOnLine;
using testing::HostDouble;
using testing::StartupTest;
using testing::User;
using testing::UserFile;
namespace cfg = bbs::cfg;

// The host double is a member of the derived class, so it is built after the base has made vm_ and
// is gone before vm_ goes.
class HostStartup : public StartupTest {
 protected:
  // Writes both host files with the caller as the second of two user records, behind SYSOP. Later
  // tests lean on that order: with nobody logged on the name comes out as SYSOP, and user number 3
  // is already past the end of the file.
  void Files(const bbs::ConfigRecord& c, const bbs::UserRecord& caller = User("Jane Caller", 10)) {
    WriteRecordFile("CONFIG.KR2", c.bytes);
    WriteFile("USER.KR2", UserFile({User("SYSOP", 255), caller}));
  }
  HostDouble host_{vm_.machine()};
};

TEST_F(HostStartup, TheCallerOnLineComesFromTheHostsFiles) {
  Files(CallerOnLine());
  ComPortEntry entry1;
  pc::FarPtr service{};
  // The third argument runs while the door is up. What has to be compared after the end, the port
  // entry and the vector, is copied out to locals there.
  ASSERT_EQ(Start({}, StandardDoorProfile(),
                  [&] {
                    entry1 = ComPortTableEntry(1);
                    service = pc::M().GetVector(0x7E);
                    // HostFactsFrom gives 2700 seconds for this configuration, counted from the
                    // logon at 11:50. The 2100 left here mean that 600 of them are already used.
                    EXPECT_EQ(CallTimeLimit().Remaining(), 35 * 60);
                    EXPECT_TRUE(HostIoOpen());
                  }),
            0);
  EXPECT_TRUE(ci_.underHost);
  EXPECT_TRUE(ci_.remote);
  EXPECT_TRUE(ci_.hostOutput);
  EXPECT_EQ(ci_.userName, "Jane Caller");
  // A speed code, not a rate: the drop file tests read 19200 as the same 8.
  EXPECT_EQ(ci_.connectSpeed, 8);
  EXPECT_TRUE(ci_.flowControl);
  EXPECT_EQ(ci_.inactivityMinutes, 7);
  EXPECT_FALSE(ci_.unlimitedTime);
  EXPECT_TRUE(ci_.ripActive);
  EXPECT_EQ(ci_.ripMajor, 1);
  EXPECT_EQ(ci_.ripMinor, 54);
  EXPECT_EQ(ci_.ripVendor, 3);
  EXPECT_EQ(ci_.ripTerminal, RipTerminal::kCompat);  // KRPC_RIP unset
  EXPECT_EQ(HostVideoBlock(), host_.blockAddress());
  // The port definitions went to function 0Dh while the game's own service
  // still held 7Eh; then the host's service took it back.
  EXPECT_EQ(entry1.thr, 0x2A0);
  EXPECT_EQ(entry1.irq, 5);
  EXPECT_EQ(service, host_.serviceAddress());
  // RIP output went through the host's service; the border flag is set and
  // the mouse fields killed after the caller's text window was saved.
  EXPECT_EQ(host_.output,
            "\x01|1\x1b"
            "0000$STW$|N01|1K|w0000000000\r\n");
  // Read after Start has returned, so these are the vectors that the door leaves behind.
  EXPECT_EQ(vm_.machine().GetVector(0x79), kComServiceMark);
  EXPECT_EQ(vm_.machine().GetVector(0x7E), host_.serviceAddress());
}

// Runs one start-up for each case. Security 254 is enough for unlimited time; the table test
// further down shows that 253 is not.
TEST_F(HostStartup, WhoHasUnlimitedTime) {
  struct Case {
    const char* what;
    bool loggedOn;
    uint16_t security;
    bool everyoneUnlimited;
    bool unlimited;
    std::string name;
  };
  for (const Case& c : {Case{"caller", true, 10, false, false, "Jane Caller"},
                        Case{"security 254", true, 254, false, true, "Jane Caller"},
                        Case{"security 255", true, 255, false, true, "Jane Caller"},
                        Case{"everyone", true, 10, true, true, "Jane Caller"},
                        Case{"nobody logged on", false, 10, false, true, "SYSOP"}}) {
    // A fresh configuration for each case, so that no flag set for one case leaks into the next.
    bbs::ConfigRecord config = CallerOnLine();
    config.Set(cfg::callerLoggedOn, c.loggedOn);
    config.Set(cfg::unlimitedTime, c.everyoneUnlimited);
    Files(config, User("Jane Caller", c.security));
    // The double lives through all five starts. Without this the last case would still see the RIP
    // output of the earlier ones.
    host_.output.clear();
    ASSERT_EQ(Start({}), 0) << c.what;
    EXPECT_EQ(ci_.unlimitedTime, c.unlimited) << c.what;
    EXPECT_EQ(ci_.userName, c.name) << c.what;
    EXPECT_EQ(ci_.remote, c.loggedOn) << c.what;
    EXPECT_EQ(ci_.ripActive, c.loggedOn) << c.what;
    if (!c.loggedOn) {
      // 86400 is 24 * 60 * 60: an unlimited call still carries a limit, of one whole day.
      EXPECT_EQ(CallTimeLimit().limit, 86400);
      EXPECT_FALSE(ci_.hostOutput);
      EXPECT_EQ(host_.output, "");
    }
  }
}

TEST_F(HostStartup, TheHostsFactsAsATable) {
  // Without the host's service nobody is remote, whatever the files say.
  bbs::ConfigRecord c = CallerOnLine();
  // HostFactsFrom is called directly, without a start-up. The last argument says whether the
  // host's service is there; here it is not, so a caller of level 10 still gets unlimited time.
  HostCallFacts f = HostFactsFrom(c, User("Jane", 10), false);
  EXPECT_FALSE(f.remote);
  EXPECT_FALSE(f.hostOutput);
  EXPECT_FALSE(f.ripActive);
  EXPECT_TRUE(f.unlimitedTime);
  EXPECT_EQ(f.seconds, 86400);
  // 253 is the highest level that still has a time limit, and 2700 seconds are 45 minutes.
  f = HostFactsFrom(c, User("Jane", 253), true);
  EXPECT_TRUE(f.remote);
  EXPECT_FALSE(f.unlimitedTime);
  EXPECT_EQ(f.seconds, 2700);
  EXPECT_EQ(f.logonHour, 11);
  EXPECT_EQ(f.logonMinute, 50);
  // A name with control characters cannot carry them to a screen.
  EXPECT_EQ(HostFactsFrom(c, User("Ja\x1b[2Jne", 10), true).userName, "Ja.[2Jne");

  struct Support {
    uint8_t check, setting;
    bool wrong;
  };
  // The setting matters only where the check is not 0. Then 1 and 2 pass, while 0 and 3 are
  // refused, and a check of 9 counts as on just as 1 does.
  for (const Support& s :
       {Support{0, 0, false}, Support{1, 1, false}, Support{1, 2, false}, Support{1, 0, true}, Support{9, 3, true}}) {
    c.Set(cfg::checkDoorComm, s.check);
    c.Set(cfg::doorCommSupport, s.setting);
    EXPECT_EQ(WrongCommunicationsSupport(c), s.wrong) << int(s.check) << " " << int(s.setting);
  }
}

TEST_F(HostStartup, WrongCommunicationsSupportWaitsForAKeyAndEnds) {
  bbs::ConfigRecord config = CallerOnLine();
  config.Set(cfg::checkDoorComm, 1);
  config.Set(cfg::doorCommSupport, 0);
  Files(config);
  // The key comes only after 20 simulated seconds, so an end time of at least that shows that the
  // program waited for it and did not run through.
  vm_.At(pc::sim::Seconds(20), [&] { host_.input.push_back('k'); });
  EXPECT_EQ(Start({}), 1);
  EXPECT_FALSE(returned_);
  EXPECT_GE(endedAt_, pc::sim::Seconds(20));
  EXPECT_TRUE(host_.input.empty());  // the key came through the host's service
  EXPECT_EQ(lines_, (std::vector<std::string>{
                        "For this program to work properly with Kestrune BBS, you must set",
                        "Communications Support to Standard in the EDIT COMMAND screen.",
                        "",
                    }));
  // The message takes rows 1 to 3, the last of them blank, so the prompt lands on row 4. It is not
  // among lines_.
  EXPECT_EQ(Row(4), "Press any key...");
}

TEST_F(HostStartup, AMissingUserFileEndsTheProgram) {
  // Only the configuration is written, so the start-up gets past CONFIG.KR2 and fails on the user
  // file.
  WriteRecordFile("CONFIG.KR2", CallerOnLine().bytes);
  EXPECT_EQ(Start({}), 1);
  // The program's line, and where the sysop finds the file on the host.
  ASSERT_EQ(lines_.size(), 1u);
  // A pattern, because the host directory differs from run to run; the dots are escaped to match
  // only dots.
  EXPECT_THAT(lines_[0],
              ::testing::MatchesRegex("Error: Could not open USER\\.KR2 \\(/.*/USER\\.KR2: No such file\\)"));
}

TEST_F(HostStartup, AUserNumberTheFileDoesNotHoldGivesTheBlankRecord) {
  // The file holds records 1 and 2, so these numbers lie below the first, just past the last and
  // far past it. The blank record must not bring unlimited time with it.
  for (int32_t number : {0, -1, 3, 1000000}) {
    bbs::ConfigRecord config = CallerOnLine();
    config.Set(cfg::userOnLine, number);
    Files(config);
    ASSERT_EQ(Start({}), 0) << number;
    EXPECT_EQ(ci_.userName, "") << number;
    EXPECT_FALSE(ci_.unlimitedTime) << number;
  }
}

TEST_F(HostStartup, HostWithoutConfigShowsTheConfigurationHelp) {
  // Here the key comes from the local keyboard, not from the host's input queue. Neither host file
  // has been written.
  vm_.At(pc::sim::Seconds(40), [&] { vm_.keyboard().PushText(" "); });
  EXPECT_EQ(Start({"-x", "Jane"}), 1);
  EXPECT_FALSE(returned_);
  EXPECT_GE(endedAt_, pc::sim::Seconds(40));
  // The command line is rebuilt with a blank after each argument, the last one too, and so the
  // expected lines end in a blank.
  const std::string command = "C:\\DOORS\\ORBFLIP.EXE -x Jane ";
  EXPECT_EQ(lines_, (std::vector<std::string>{
                        "",
                        "Error: Could not open CONFIG.KR2",
                        "",
                        "To correct this error, do one of the following:",
                        "",
                        "  1) Modify the directory path in the menu or DEF file, for example:",
                        "    Door Command....... " + command,
                        "    Directory Path..... .   <-- '.' is the home directory on any node",
                        "",
                        "  2) Run this program from the BBS home directory, for example:",
                        "    CD \\BBS   <-- this should be the directory with CONFIG.KR2",
                        "    " + command,
                        "",
                        "  3) Set the KRBBS environment variable, for example:",
                        "    SET KRBBS=C:\\BBS   <-- this should be the directory with CONFIG.KR2",
                        "",
                    }));
  // The last line stays on the screen, where the key is awaited.
  std::string last;
  // Searches upward from row 25 for the lowest row with text, so the test does not depend on how
  // far the help has scrolled.
  for (int row = 25; row >= 1 && last.empty(); --row) last = Row(row);
  EXPECT_EQ(last, "Press any key...");
  // In the normal attribute, not the white the start-up set first.
  EXPECT_EQ(Row(2), "Error: Could not open CONFIG.KR2");
  // At counts from 0 and Row from 1, so this cell is the first letter of the line just checked.
  EXPECT_EQ(vm_.screen().At(1, 0).attr, 0x07);
  EXPECT_FALSE(CallTimeLimit().shown);
}

}  // namespace
}  // namespace door

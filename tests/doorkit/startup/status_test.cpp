/*
 * Checks the local status line, the date and time texts, and what DoorExit leaves on both screens.
 * Test bodies run inside RunDoor, which starts the terminal, the local console and the status code
 * before them. The local screen is read back from the BIOS through Row, and RIP output is
 * collected in rip_. The call record, the profile and the RIP writer's target are global, so the
 * fixture puts them back after each test.
 */
#include "doorkit/startup/status.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bbsfiles/config.h"
#include "doorkit/comm/multitasker.h"
#include "doorkit/comm/terminal.h"
#include "doorkit/rip/localcon.h"
#include "doorkit/rip/ripwriter.h"
#include "doorkit/startup/callinfo.h"
#include "doorkit/startup/doorexit.h"
#include "doorkit/startup/profile.h"
#include "tests/doorkit/files/files_fixture.h"

namespace door::testing {
namespace {

class StatusTest : public FilesTest {
 protected:
  StatusTest() {
    ResetCallInfo();
    // Appends by length, so a zero byte in the output would not cut it short.
    RipWriterStart([this](uint16_t n, const uint8_t* p) { rip_.append(reinterpret_cast<const char*>(p), n); });
  }
  ~StatusTest() override {
    // The writer's target holds this object's address, so it is replaced before rip_ is destroyed.
    RipWriterStart();
    ResetCallInfo();
    SetProfile(StandardDoorProfile());
  }
  int RunDoor(const std::function<void()>& body) {
    return Run([&] {
      TerminalStart();
      LocalConsoleStart();
      StatusStart();
      pc::rt::SetDirectVideo(false);
      body();
    });
  }
  // The screen of the BIOS the fixture installed.
  pc::bios::Screen& Screen() { return pc::bios::FindBios(vm_.machine())->screen(); }
  // Rows and columns count from 1 here, as in GotoXY, and from 0 in the screen.
  std::string Row(int row, int col = 1, int len = 80) { return Screen().Text(row - 1, col - 1, len); }

  std::string rip_;
};

TEST_F(StatusTest, StatusTextIsCentredInItsField) {
  RunDoor([&] {
    pc::rt::Window(1, 1, 80, 24);
    pc::rt::GotoXY(1, 23);
    pc::rt::Write(std::string(79, '#'));
    ShowLocalStatus("Your move");
    // The field starts at column 15. The text is centred there behind 15 blanks, and the marks to
    // its right are gone, so the rest of the row was cleared: 14 + 15 + 9 + 42 = 80.
    EXPECT_EQ(Row(23), std::string(14, '#') + std::string(15, ' ') + "Your move" + std::string(42, ' '));
    ShowLocalStatus(std::string(50, 'L'));  // wider than the field: from its first column
    EXPECT_EQ(Row(23, 15, 52), std::string(50, 'L') + "  ");
    LocalStatusField() = LocalStatusPlace{5, 2, 20};
    ShowLocalStatus("Hi");
    // Column 5, width 20: (20 - 2) / 2 = 9 blanks behind the 4 columns before the field make 13.
    EXPECT_EQ(Row(2, 1, 16), std::string(13, ' ') + "Hi ");
  });
}

TEST_F(StatusTest, DateAndTimeTextsWithoutTheHost) {
  RunDoor([&] {
    struct DateCase {
      PackedDate date;
      const char* text;
    };
    // The order is year, month, day. A one-digit month is padded with a blank, but day and year
    // with a zero.
    for (const DateCase& c :
         {DateCase{{94, 3, 7}, " 3-07-94"}, DateCase{{93, 12, 25}, "12-25-93"}, DateCase{{5, 1, 10}, " 1-10-05"}})
      EXPECT_EQ(DateText(c.date), c.text);
    struct TimeCase {
      uint8_t hour, minute;
      const char* text;
    };
    for (const TimeCase& c : {TimeCase{0, 5, "12:05 am"}, TimeCase{13, 30, " 1:30 pm"}, TimeCase{12, 0, "12:00 pm"},
                              TimeCase{9, 59, " 9:59 am"}, TimeCase{23, 1, "11:01 pm"}})
      EXPECT_EQ(TimeText(uint16_t(c.hour | c.minute << 8)), c.text);
    // Under the host without its configuration: still month first, 12-hour.
    CallInfo().underHost = true;
    EXPECT_EQ(DateText({93, 12, 25}), "12-25-93");
    // 0x1E is minute 30 and 0x0D hour 13.
    EXPECT_EQ(TimeText(0x1E0D), " 1:30 pm");
  });
}

TEST_F(StatusTest, DayFirstDatesAndTwentyFourHourTimesUnderTheHost) {
  bbs::ConfigRecord c;
  c.Set(bbs::cfg::version, 400);
  c.Set(bbs::cfg::thisNode, 1);
  c.Set(bbs::cfg::nodeCount, 1);
  c.Set(bbs::cfg::word6256, 10);
  for (auto f :
       {bbs::cfg::stepBDone, bbs::cfg::stepCDone, bbs::cfg::stepDDone, bbs::cfg::stepEDone, bbs::cfg::stepFDone})
    c.Set(f, true);
  c.Set(bbs::cfg::dateFormat, 1);
  c.Set(bbs::cfg::clock24, true);
  WriteHostFile(dir_.Host("CONFIG.KR2"), std::vector<uint8_t>(c.bytes.begin(), c.bytes.end()));
  RunDoor([&] {
    bbs::BbsFilesInit();
    // The configuration is opened from the current directory, so this has to come before
    // OpenBbsFiles.
    ASSERT_EQ(pc::dos::ChDir(dir_.Dos()), 0);
    ASSERT_TRUE(bbs::OpenBbsFiles(bbs::kConfigFile));
    CallInfo().underHost = true;
    EXPECT_EQ(DateText({93, 12, 25}), "25/12/93");
    EXPECT_EQ(DateText({94, 3, 7}), " 7/03/94");
    // Midnight is hour 0 on this clock, not 12, and is padded with a blank.
    EXPECT_EQ(TimeText(0x0500), " 0:05");
    EXPECT_EQ(TimeText(0x1E0D), "13:30");
    EXPECT_EQ(TimeText(0x3B17), "23:59");
    CallInfo().underHost = false;  // the configuration counts only under the host
    EXPECT_EQ(DateText({93, 12, 25}), "12-25-93");
    EXPECT_EQ(TimeText(0x1E0D), " 1:30 pm");
    bbs::CloseBbsFiles();
  });
}

TEST_F(StatusTest, DoorExitHandsTheScreensBack) {
  struct Case {
    const char* name;
    bool puzzle, rip, host;
    uint8_t minor;
    const char* sent;
  };
  // Under the host, 1.54 gets its saved text window back while 1.52 gets a fixed one. The puzzle
  // profile sends the fixed one in both of its cases, even at 1.54.
  const Case cases[] = {
      {"drop file", false, true, false, 54, "\x01|1K|*\r\n"},
      {"host 1.54", false, true, true, 54,
       "\x01|1K|1\x1b"
       "0000$RTW$\r\n"},
      {"host 1.52", false, true, true, 52, "\x01|1K|w0000270N12\r\n"},
      {"local", false, false, false, 54, ""},
      {"puzzle", true, true, false, 54, "\x01|1K|w0000270N12\r\n"},
      {"puzzle host", true, true, true, 54, "\x01|1K|w0000270N12\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetProfile(c.puzzle ? PuzzleDoorProfile() : StandardDoorProfile());
    rip_.clear();
    uint32_t ticks = 0;
    bool regionsLeft = false;
    RunDoor([&] {
      CallInfoRecord& ci = CallInfo();
      ci.ripActive = c.rip;
      ci.remote = c.rip;
      ci.noCarrierCheck = true;
      ci.underHost = c.host;
      ci.ripMajor = 1;
      ci.ripMinor = c.minor;
      SetPresentation(false);
      pc::rt::Window(1, 1, 80, 25);
      pc::rt::TextBackground(pc::rt::LightGray);
      pc::rt::TextColor(pc::rt::Black);
      pc::rt::GotoXY(1, 25);
      pc::rt::Write(" User: Somebody");
      // Row 25 now lies outside the window, so clearing the window alone would leave the grey user
      // line standing. DoorExit has to widen the window first.
      pc::rt::Window(1, 1, 80, 24);
      EXPECT_EQ(Row(25, 1, 15), " User: Somebody");
      const uint32_t before = BiosTickCount();
      DoorExit();
      ticks = TicksBetween(before, BiosTickCount());
      regionsLeft = CurrentHotRegions() != nullptr;
      // The high byte of WindMax is the bottom row counted from 0.
      EXPECT_EQ(pc::rt::WindMax() >> 8, 24);  // the text window is rows 1-25 again
      EXPECT_EQ(pc::rt::TextAttr(), 0x07);
    });
    EXPECT_EQ(rip_, c.sent);
    EXPECT_EQ(Row(25), std::string(80, ' '));
    // Both ends of row 25 are checked, so no grey cell may remain even where the text is blank.
    EXPECT_EQ(Screen().At(24, 0).attr, 0x07);
    EXPECT_EQ(Screen().At(24, 79).attr, 0x07);
    // Compares two truth values: the standard profile must wait at least 6 ticks, about a third of
    // a second, and the puzzle one must not.
    EXPECT_EQ(ticks >= 6, !c.puzzle) << ticks;
    EXPECT_EQ(regionsLeft, c.puzzle);
  }
}

}  // namespace
}  // namespace door::testing

// Start-ups from a drop file or the command line, run to their exit code.
#include <algorithm>
#include <map>

#include "doorkit/comm/comport.h"
#include "doorkit/files/fileshare.h"
#include "doorkit/startup/cmdline.h"
#include "doorstartup_fixture.h"
#include "pc/machine/machine.h"

namespace door {
namespace {

using testing::CallerTerminal;
using testing::StartupTest;

// The digits come back as major 1, minor 54 and vendor 0 in the call record; the same reply with
// 015200 gives minor 52.
const std::string kRipReply = "RIPSCRIP015400";
// The ANSI sequence that erases from the cursor to the end of the line. It follows each query in
// the expected streams, so a text terminal that printed the query does not keep it.
const std::string kEraseQuery = "\x1b[K";

// A DOOR.SYS of 20 lines with some replaced.
std::string DoorSys(const std::map<int, std::string>& lines) {
  std::map<int, std::string> all = {{1, "COM2:"}, {2, "2400"}, {5, "19200"}, {10, "Jane Doe"}, {19, "60"}};
  for (auto& [n, text] : lines) all[n] = text;
  std::string out;
  // Indexing the map creates an empty string for a line nobody set, so all 20 lines are written
  // and the numbering holds. A key above 20 would be dropped without notice.
  for (int n = 1; n <= 20; ++n) out += all[n] + "\r\n";
  return out;
}

// A PCBOARD.SYS of a local caller with 20 minutes, the name padded to 25.
std::string LocalPcboardSys(const std::string& name) {
  // The record starts as 128 blanks, so the fields not set below read as blank. Offsets count from
  // 0.
  std::string b(128, ' ');
  b.replace(13, 5, "Local");
  // Overwrites just as many blanks as the name has letters; the rest, up to offset 108, stay as
  // its padding. A name over 25 characters would run into the minutes at 109.
  b.replace(84, name.size(), name);
  // The minutes are two bytes, low byte first: 20 + 0 * 256 = 20.
  b[109] = 20;
  b[110] = 0;
  b[125] = '0';
  return b;
}

// Adds nothing to the fixture but a suite name. GoogleTest builds a new object for each test, so
// every test starts with its own machine and empty directory; starts within one test share both.
class DropFileStartup : public StartupTest {};

TEST_F(DropFileStartup, StartUpErrorsEndWithTheirMessage) {
  struct Case {
    std::vector<std::string> args;
    std::string doorSys;  // written when not empty
    int code;
    std::string firstLine;
  };
  const std::string usage = "";  // the usage text opens with an empty line
  const Case cases[] = {
      {{}, "", 1, "ERROR: No user name specified."},
      {{"-b2A0", "-i5", "Jane", "Doe"}, "", 1, "ERROR: Com port not specified"},
      {{"-b2A0", "Jane", "Doe"}, "", 1, usage},
      {{"-b2A0", "-i5", "-f1", "Jane", "Doe"}, "", 1, usage},
      {{"-pC:\\EMPTY", "Jane"}, "", 1, "ERROR: Unable to find DOOR.SYS or PCBOARD.SYS."},
      {{"-c2", "Jane"}, "", 1, "ERROR: Com port speed not specified"},
      {{"-c9", "-s2400", "Jane"}, "", 1, "ERROR: Com port 9 not available"},
      {{}, DoorSys({{1, "COM0:"}, {5, "19201"}}), 1, "ERROR: Invalid baud rate 19201"},
      {{}, DoorSys({{1, "COM0:"}, {5, "-115200"}}), 1, "ERROR: Invalid baud rate -115200"},
      // A port speed of 0 is no speed.
      {{}, DoorSys({{2, "0"}, {5, "0"}}), 1, "ERROR: Com port speed not specified"},
  };
  // The directory must exist, so that the -pC:\EMPTY case fails for want of a drop file and not
  // for want of the directory.
  std::filesystem::create_directory(dir_ + "/EMPTY");
  for (const Case& c : cases) {
    // The cases share one machine and one line list, so the lines of the case before have to go,
    // or front() would still show the first case's message.
    lines_.clear();
    // Takes away the file of an earlier case, so that a case without a drop file really has none.
    // Removing a file that is not there is no error.
    std::filesystem::remove(dir_ + "/DOOR.SYS");
    if (!c.doorSys.empty()) WriteFile("DOOR.SYS", c.doorSys);
    // Start only ever sets this flag to true, so it is cleared here for the check that DoorStartup
    // ended the program instead of returning.
    returned_ = false;
    EXPECT_EQ(Start(c.args), c.code) << c.firstLine;
    EXPECT_FALSE(returned_);
    // Stops the test before front() is called on an empty list, which would be undefined
    // behaviour.
    ASSERT_FALSE(lines_.empty()) << c.firstLine;
    EXPECT_EQ(lines_.front(), c.firstLine);
    // An empty first line stands for the usage text, which is compared whole; an error must be the
    // one line printed.
    if (c.firstLine.empty())
      EXPECT_EQ(lines_, UsageLines());
    else
      EXPECT_EQ(lines_.size(), 1u) << c.firstLine;
  }
}

TEST_F(DropFileStartup, ANameAloneIsLocalModeWithUnlimitedTime) {
  // Without text on the screen beforehand, the empty row 1 checked at the end would prove nothing.
  pc::rt::Write("old screen");
  EXPECT_EQ(Start({"Jane", "Doe"}, StandardDoorProfile(),
                  [&] {
                    // Checked in the callback, while the program still runs and before its exit
                    // procedures. Attribute 0Fh is bright white on black.
                    EXPECT_FALSE(pc::rt::DirectVideo());
                    EXPECT_EQ(pc::rt::TextAttr(), 0x0F);
                  }),
            0);
  EXPECT_TRUE(returned_);
  EXPECT_EQ(ci_.userName, "Jane Doe");
  EXPECT_EQ(ci_.portSlot, 0);
  EXPECT_FALSE(ci_.remote);
  EXPECT_FALSE(ci_.ripActive);
  EXPECT_TRUE(ci_.unlimitedTime);
  // Unlimited time still has a number behind it, one day: 24 * 60 * 60 = 86400 seconds. Code that
  // needs to know the difference has to read the flag.
  EXPECT_EQ(CallTimeLimit().limit, 86400);
  EXPECT_EQ(Row(1), "");  // the local screen was cleared
}

TEST_F(DropFileStartup, PortFromTheCommandLineAndARipTerminal) {
  CallerTerminal& caller = Caller(2, CallerTerminal::kAnswers, kRipReply);
  // Filled in the callback and checked after the run, because the exit procedures have run by the
  // time Start returns.
  ComStatus status;
  ASSERT_EQ(Start({"-c2", "-s19200", "-t30", "Jane", "Doe"}, StandardDoorProfile(),
                  [&] {
                    status = ComGetStatus();
                    EXPECT_EQ(CallTimeLimit().Remaining(), 30 * 60);
                    EXPECT_FALSE(CallTimeLimit().Expired());
                  }),
            0);
  EXPECT_EQ(status.entry, 2);
  EXPECT_EQ(status.speedCode, 8);
  EXPECT_TRUE(ci_.remote);
  EXPECT_TRUE(ci_.flowControl);
  // The caller's speed is kept apart from the port's, whose code is 8 for 19200. With no drop file
  // the standard profile gives 5 here; PuzzleDoorProfile gives 8 for the same options.
  EXPECT_EQ(ci_.connectSpeed, 5);
  EXPECT_FALSE(ci_.unlimitedTime);
  EXPECT_TRUE(ci_.ripActive);
  EXPECT_EQ(ci_.ripMajor, 1);
  EXPECT_EQ(ci_.ripMinor, 54);
  EXPECT_EQ(ci_.ripVendor, 0);
  // One query, its erasure, then the caller's text window saved, the
  // compat terminal's border flag on and its mouse fields killed, and the
  // text window reset.
  EXPECT_EQ(caller.received(), std::string(kRipQuery) + kEraseQuery +
                                   "\x01|1\x1b"
                                   "0000$STW$|N01|1K|w0000000000\r\n");
  EXPECT_EQ(Row(1), "");
}

TEST_F(DropFileStartup, SysopInAnyCaseHasUnlimitedTime) {
  struct Case {
    std::vector<std::string> args;
    std::string name;
    bool unlimited;
  };
  // The file stays for all three cases, so the first and third also show that a name and a time on
  // the command line win over SySoP and 20 minutes.
  WriteFile("DOOR.SYS", DoorSys({{1, "COM0:"}, {10, "SySoP"}, {19, "20"}}));
  // The whole name has to match: "Sysop Jones" begins with the word and still gets no unlimited
  // time.
  for (const Case& c : {Case{{"-t5", "sysop"}, "sysop", true}, Case{{}, "SySoP", true},
                        Case{{"-t5", "Sysop", "Jones"}, "Sysop Jones", false}}) {
    ASSERT_EQ(Start(c.args), 0) << c.name;
    EXPECT_EQ(ci_.userName, c.name);
    EXPECT_EQ(ci_.unlimitedTime, c.unlimited) << c.name;
    // The flag leaves the limit alone: -t5 gives 5 * 60 = 300 seconds and the file's 20 minutes
    // give 1200, with unlimited time or without.
    EXPECT_EQ(CallTimeLimit().limit, (c.args.empty() ? 20 : 5) * 60) << c.name;
  }
  // PCBOARD.SYS pads the name with blanks to 25 characters.
  std::filesystem::remove(dir_ + "/DOOR.SYS");
  WriteFile("PCBOARD.SYS", LocalPcboardSys("SYSOP"));
  ASSERT_EQ(Start({}), 0);
  // The 20 blanks that fill the field after the 5 letters are gone from the name, and they did not
  // keep it from matching the sysop's.
  EXPECT_EQ(ci_.userName, "SYSOP");
  EXPECT_TRUE(ci_.unlimitedTime);
}

TEST_F(DropFileStartup, Door32SysOnlyWithoutTheOtherTwo) {
  // A local DOOR32.SYS: comm type 0, the sysop's level.
  const std::string door32 = "0\r\n0\r\n38400\r\nBBS\r\n1\r\nJohn Smith\r\nJS\r\n255\r\n20\r\n1\r\n1\r\n";
  WriteFile("DOOR32.SYS", door32);
  ASSERT_EQ(Start({}), 0);
  EXPECT_EQ(ci_.userName, "John Smith");
  EXPECT_FALSE(ci_.remote);
  EXPECT_TRUE(ci_.unlimitedTime);  // level 255
  EXPECT_EQ(CallTimeLimit().limit, 20 * 60);
  WriteFile("DOOR32.SYS", "0\r\n0\r\n38400\r\nBBS\r\n1\r\nJohn Smith\r\nJS\r\n100\r\n20\r\n1\r\n1\r\n");
  ASSERT_EQ(Start({}), 0);
  EXPECT_FALSE(ci_.unlimitedTime);

  // DOOR.SYS and PCBOARD.SYS come first: a broken DOOR32.SYS beside them is
  // not read.
  WriteFile("DOOR32.SYS", "broken");
  WriteFile("DOOR.SYS", DoorSys({{1, "COM0:"}, {10, "From Doorsys"}}));
  ASSERT_EQ(Start({}), 0);
  EXPECT_EQ(ci_.userName, "From Doorsys");
  std::filesystem::remove(dir_ + "/DOOR.SYS");
  WriteFile("PCBOARD.SYS", LocalPcboardSys("From Pcboard"));
  ASSERT_EQ(Start({}), 0);
  EXPECT_EQ(ci_.userName, "From Pcboard");
  std::filesystem::remove(dir_ + "/PCBOARD.SYS");
  lines_.clear();
  EXPECT_EQ(Start({}), 1);
  EXPECT_EQ(lines_, std::vector<std::string>{"ERROR: DOOR32.SYS line 2: missing (the file ends after line 1)"});
}

// No configuration tells how many nodes there are: the files are locked as
// on several nodes, where DOS can lock.
TEST_F(DropFileStartup, WithoutAConfigurationTheFilesAreLocked) {
  struct Case {
    uint8_t major, minor;
    bool locked;
  };
  // The three versions place the change between DOS 3.10, where the files are not locked, and
  // 3.30, where they are.
  for (const Case& c : {Case{6, 22, true}, Case{3, 30, true}, Case{3, 10, false}}) {
    vm_.machine().info().dosMajor = c.major;
    vm_.machine().info().dosMinor = c.minor;
    // Starts as the opposite of the wanted value, so the check fails if the callback does not run.
    bool locked = !c.locked;
    ASSERT_EQ(Start({"Jane"}, StandardDoorProfile(), [&] { locked = Multinode(); }), 0);
    // The casts matter for the failure message: a uint8_t would be printed as a character, not a
    // number.
    EXPECT_EQ(locked, c.locked) << int(c.major) << "." << int(c.minor);
  }
}

TEST_F(DropFileStartup, AHugeTimeFromADropFileDoesNotOverflow) {
  WriteFile("DOOR.SYS", DoorSys({{1, "COM0:"}, {19, "2000000000"}}));
  ASSERT_EQ(Start({}), 0);
  // 2000000000 * 60 is 120000000000, far above the 32-bit maximum of 2147483647, so the limit
  // stops at that maximum. A wrapped product could come out negative and end the call at once.
  EXPECT_EQ(CallTimeLimit().limit, INT32_MAX);
  EXPECT_FALSE(CallTimeLimit().Expired());
  // The same clamp at the lower end; 45 minutes below is the plain case, 45 * 60 = 2700.
  EXPECT_EQ(SecondsForMinutes(-2000000000), INT32_MIN);
  EXPECT_EQ(SecondsForMinutes(45), 2700);
}

TEST_F(DropFileStartup, DoorSysWithANonStandardPortAndFossil) {
  // COM3 moved to 2A0h, IRQ 5.
  CallerTerminal& caller = Caller(3, CallerTerminal::kAnswers, kRipReply, pc::devices::ComAddress{0x2A0, 5});
  WriteFile("DOOR.SYS", DoorSys({{1, "COM3:"}, {2, "9600"}, {5, "38400"}}));
  ComPortEntry entry;
  ASSERT_EQ(Start({"-b2A0", "-i5"}, StandardDoorProfile(), [&] { entry = ComPortTableEntry(3); }), 0);
  EXPECT_EQ(entry.thr, 0x2A0);
  EXPECT_EQ(entry.irq, 5);
  EXPECT_EQ(ci_.portSlot, 3);
  EXPECT_EQ(ci_.connectSpeed, 7);
  EXPECT_EQ(ci_.dteSpeed, 9);
  EXPECT_TRUE(ci_.ripActive);
  EXPECT_TRUE(caller.received().starts_with(kRipQuery));
}

TEST_F(DropFileStartup, FossilAndDigiboardUseEntryOneWithTheirPortNumber) {
  // -f2 is FOSSIL port 1 (COM2); -d2 is Digiboard port 2 (COM3).
  struct Case {
    pc::drivers::Int14Kind driver;
    std::string option;
    uint16_t kind;
    int com;
  };
  for (const Case& c :
       {Case{pc::drivers::Int14Kind::kFossil, "-f2", 1, 2}, Case{pc::drivers::Int14Kind::kDigiboard, "-d2", 2, 3}}) {
    // Each driver gets a machine of its own, so the fixture's Start, which is bound to vm_, cannot
    // be used and its steps are repeated in the callback below.
    pc::sim::VirtualMachine vm;
    pc::rt::SetConsoleLineSink(vm.machine(), [](std::string_view) {});
    CallerTerminal* caller = nullptr;
    for (int com = 1; com <= 3; ++com) {
      // All three ports have a terminal, but only the one on the expected COM port answers. A door
      // that asked on the wrong port would find a silent caller and no RIPscrip.
      auto& t = vm.machine().Own(std::make_unique<CallerTerminal>(
          vm.machine(), com == c.com ? CallerTerminal::kAnswers : CallerTerminal::kSilent, kRipReply));
      vm.AttachLine(com, t);
      if (com == c.com) caller = &t;
    }
    vm.InstallInt14(c.driver);
    ComPortEntry entry;
    // No driver kind expected here is -1, so a run that ends before the callback reads the kind
    // fails the check.
    int16_t kind = -1;
    int code = vm.Run(pc::rt::ProgramInfo{"C:\\DOORS\\ORBFLIP.EXE", {c.option, "-s19200", "Jane"}}, [&] {
      LibraryStart();
      DoorStartup();
      entry = ComPortTableEntry(1);
      kind = ComDriverKind();
      ci_ = CallInfo();
    });
    EXPECT_EQ(code, 0) << c.option;
    EXPECT_EQ(entry.kind, c.kind) << c.option;
    // The number is stored as typed for both drivers. What it means differs: 2 reaches COM2
    // through FOSSIL, which makes it a count from one, and COM3 through Digiboard, a count from
    // zero.
    EXPECT_EQ(entry.int14Port, 2) << c.option;
    EXPECT_EQ(kind, c.kind) << c.option;
    EXPECT_EQ(ci_.portSlot, 1) << c.option;
    EXPECT_TRUE(ci_.ripActive) << c.option;
    EXPECT_TRUE(caller->received().starts_with(kRipQuery)) << c.option;
  }
}

TEST_F(DropFileStartup, ATextCallerGetsTheRemoteConsole) {
  // This terminal sends the door's own query back to it; the echo must not be taken for a RIPscrip
  // reply.
  CallerTerminal& caller = Caller(2, CallerTerminal::kEcho);
  // Kept for two checks: the vector has to differ while the door runs, and be this one again after
  // the exit procedures.
  const pc::FarPtr video = vm_.machine().GetVector(0x10);
  pc::Regs r;
  ASSERT_EQ(Start({"-c2", "-s2400", "Jane"}, StandardDoorProfile(),
                  [&] {
                    EXPECT_NE(pc::M().GetVector(0x10), video);
                    r.ax = 0xC700;
                    pc::Intr(0x21, r);
                  }),
            0);
  EXPECT_FALSE(ci_.ripActive);
  EXPECT_EQ(ci_.ripMajor, 0);
  EXPECT_EQ(r.cx, 0x6B72);
  // Two tries, each erased; then the screen clear reached the caller as
  // ANSI through the console, and no RIPscrip at all.
  const std::string sent = caller.received();
  EXPECT_TRUE(sent.starts_with(std::string(kRipQuery) + kEraseQuery + std::string(kRipQuery) + kEraseQuery));
  EXPECT_TRUE(sent.ends_with("\x1b[2J")) << ::testing::PrintToString(sent);
  // The RIPscrip expected elsewhere in these tests opens with byte 01h, so a stream without that
  // byte carries none of it.
  EXPECT_EQ(sent.find('\x01'), std::string::npos);
  // The exit procedures gave the video vector back.
  EXPECT_EQ(vm_.machine().GetVector(0x10), video);
}

TEST_F(DropFileStartup, PuzzleFormRefusesACallerWithoutRip) {
  CallerTerminal& caller = Caller(2, CallerTerminal::kSilent);
  const pc::FarPtr video = vm_.machine().GetVector(0x10);
  // The only key of the run comes after 30 seconds. The end time checked below therefore shows
  // that the door waited at its prompt for the key.
  caller.SendAt(pc::sim::Seconds(30), "x");
  EXPECT_EQ(Start({"-c2", "-s19200", "Jane"}, PuzzleDoorProfile()), 0);
  // The refusal ends the program inside DoorStartup with exit code 0, so the game's own code does
  // not run.
  EXPECT_FALSE(returned_);
  EXPECT_GE(endedAt_, pc::sim::Seconds(30));
  const std::string refusal = std::string(kNoRipRefusal) + "\r\n\r\nPress any key...";
  const std::string sent = caller.received();
  // Needed before the subtraction below: sizes are unsigned, so a shorter stream would wrap to a
  // huge position and substr would throw.
  ASSERT_GE(sent.size(), refusal.size());
  EXPECT_EQ(sent.substr(sent.size() - refusal.size()), refusal);
  // What is left before the refusal must be exactly the two erased queries, so nothing else, not
  // even a screen clear, went to the caller.
  EXPECT_EQ(sent.substr(0, sent.size() - refusal.size()),
            std::string(kRipQuery) + kEraseQuery + std::string(kRipQuery) + kEraseQuery);
  // The prompt is missing from this list because no line end follows it; the screen row checked
  // below shows it. The empty string is the blank line between the two.
  EXPECT_EQ(lines_, (std::vector<std::string>{kNoRipRefusal, ""}));
  EXPECT_EQ(Row(1), kNoRipRefusal);
  EXPECT_EQ(Row(3), "Press any key...");
  EXPECT_EQ(vm_.machine().GetVector(0x10), video);
}

TEST_F(DropFileStartup, PuzzleFormTakesThePortSpeedAndSavesNoTextWindow) {
  CallerTerminal& caller = Caller(2, CallerTerminal::kAnswers, kRipReply);
  ASSERT_EQ(Start({"-c2", "-s19200", "Jane"}, PuzzleDoorProfile()), 0);
  EXPECT_EQ(ci_.connectSpeed, 8);
  EXPECT_TRUE(ci_.ripActive);
  // The terminal is a 1.54 one, which gets its text window saved under the standard profile, so
  // the missing $STW$ part is due to the profile.
  EXPECT_EQ(caller.received(), std::string(kRipQuery) + kEraseQuery + "\x01|N01|1K|w0000000000\r\n");
}

TEST_F(DropFileStartup, OlderRipTerminalGetsNoSavedTextWindow) {
  CallerTerminal& caller = Caller(2, CallerTerminal::kAnswers, "RIPSCRIP015200");
  ASSERT_EQ(Start({"-c2", "-s19200", "Jane"}), 0);
  EXPECT_EQ(ci_.ripMinor, 52);
  // The same bytes as for the puzzle profile, but for another reason: the profile is the standard
  // one, and the minor version 52 is what leaves out the saved window.
  EXPECT_EQ(caller.received(), std::string(kRipQuery) + kEraseQuery + "\x01|N01|1K|w0000000000\r\n");
}

// The kind of RIPscrip terminal: compat unless the sysop's KRPC_RIP says
// full, whatever vendor the reply names (RIPtermJS answers 00 as the
// reference terminal does). A compat terminal gets its border flag turned
// on and any mouse fields killed, after its text window was saved, and no
// RIP_RESET_WINDOWS.
struct TerminalKindCase {
  const char* reply;
  const char* setting;  // nullptr: not set
  RipTerminal kind;
  bool warned;  // the setting is named on the operator's screen
};

class RipTerminalKind : public StartupTest, public ::testing::WithParamInterface<TerminalKindCase> {};

TEST_P(RipTerminalKind, FromTheSettingAlone) {
  const TerminalKindCase& c = GetParam();
  // A null pointer leaves the setting out altogether, which keeps "not set" and "set to nothing"
  // two separate cases.
  if (c.setting) vm_.machine().SetSetting("KRPC_RIP", c.setting);
  CallerTerminal& caller = Caller(2, CallerTerminal::kAnswers, c.reply);
  ASSERT_EQ(Start({"-c2", "-s19200", "Jane"}), 0);
  EXPECT_TRUE(ci_.ripActive);
  EXPECT_EQ(ci_.ripTerminal, c.kind);
  const std::string compatStart = c.kind == RipTerminal::kCompat ? "|N01|1K" : "";
  // The literal is split after \x1b because a hex escape takes in every hex digit that follows;
  // joined, the zeros would become part of the escape.
  EXPECT_EQ(caller.received(), std::string(kRipQuery) + kEraseQuery +
                                   "\x01|1\x1b"
                                   "0000$STW$" +
                                   compatStart + "|w0000000000\r\n");
  // Built for each case, also where no warning is due, so the null setting has to be replaced: a
  // std::string made from a null pointer is undefined.
  const std::string warning =
      std::string("KRPC_RIP: unknown value \"") + (c.setting ? c.setting : "") + "\" (auto, full or compat)";
  // Counts the exact line, so a warning printed twice fails as well as a missing one.
  EXPECT_EQ(std::count(lines_.begin(), lines_.end(), warning), c.warned ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Table, RipTerminalKind,
                         ::testing::Values(
                             // The reference terminal's reply (and RIPtermJS's), SyncTERM's, and
                             // another maker's: all compat by default.
                             TerminalKindCase{"RIPSCRIP015400", nullptr, RipTerminal::kCompat, false},
                             TerminalKindCase{"RIPSCRIP015410", nullptr, RipTerminal::kCompat, false},
                             TerminalKindCase{"RIPSCRIP015403", nullptr, RipTerminal::kCompat, false},
                             // "auto" (and empty) is the default.
                             TerminalKindCase{"RIPSCRIP015400", "auto", RipTerminal::kCompat, false},
                             TerminalKindCase{"RIPSCRIP015410", "auto", RipTerminal::kCompat, false},
                             TerminalKindCase{"RIPSCRIP015410", "", RipTerminal::kCompat, false},
                             // Full only when the sysop says so; letter case does not matter.
                             TerminalKindCase{"RIPSCRIP015400", "full", RipTerminal::kFull, false},
                             TerminalKindCase{"RIPSCRIP015410", "full", RipTerminal::kFull, false},
                             TerminalKindCase{"RIPSCRIP015403", "FULL", RipTerminal::kFull, false},
                             TerminalKindCase{"RIPSCRIP015400", "compat", RipTerminal::kCompat, false},
                             TerminalKindCase{"RIPSCRIP015400", "Compat", RipTerminal::kCompat, false},
                             // A value the door does not know is named and counts as "auto".
                             TerminalKindCase{"RIPSCRIP015400", "syncterm", RipTerminal::kCompat, true},
                             TerminalKindCase{"RIPSCRIP015410", "fast", RipTerminal::kCompat, true}),
                         // Named by the reply's version and the setting: "Reply015410_auto".
                         [](const ::testing::TestParamInfo<TerminalKindCase>& info) {
                           const TerminalKindCase& c = info.param;
                           // Null is tested before the first character is read. An empty setting
                           // gets a word of its own, so the name does not end in a bare
                           // underscore.
                           const std::string setting = !c.setting ? "Unset" : *c.setting ? c.setting : "Empty";
                           // Dropping the 8 letters of RIPSCRIP leaves the digits. GoogleTest
                           // wants unique names of letters, digits and underscores, so a new row
                           // needs a new pair of reply and setting, and a setting with a blank or
                           // a dash would not do.
                           return "Reply" + std::string(c.reply).substr(8) + "_" + setting;
                         });

TEST_F(DropFileStartup, ATextCallerHasNoRipTerminalKind) {
  vm_.machine().SetSetting("KRPC_RIP", "compat");
  CallerTerminal& caller = Caller(2, CallerTerminal::kSilent);
  ASSERT_EQ(Start({"-c2", "-s19200", "Jane"}), 0);
  EXPECT_FALSE(ci_.ripActive);
  // The kind reads kFull although the setting says compat, so it tells nothing about a text
  // caller; ripActive has to be looked at first.
  EXPECT_EQ(ci_.ripTerminal, RipTerminal::kFull);
  EXPECT_EQ(caller.received().find("|*"), std::string::npos);
}

}  // namespace
}  // namespace door

/*
 * Runs the command-line parser, the usage and error exits, and the speed and number conversions,
 * mostly as programs inside a virtual machine. A run is judged by its exit code, the lines on the
 * local console and, where parsing succeeds, the global call record. Creating a DoorRun selects a
 * profile and resets that record, so table rows do not affect each other. The standard and puzzle
 * profiles differ in the options they accept, in when a speed turns on flow control and in how
 * speed text is trimmed.
 */
#include "doorkit/startup/cmdline.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cmdline_fixture.h"
#include "doorkit/startup/callinfo.h"
#include "doorkit/startup/profile.h"

namespace door {
namespace {

using testing::DoorRun;

// What the call record holds after ParseCommandLine.
struct Want {
  // 0 for a standard port or no port option, 1 for FOSSIL and 2 for Digiboard. The three options
  // exclude one another.
  uint16_t kind = 0;
  // 255 means no number was given. A bare -c gives 0, which is local, while a bare -f leaves 255.
  uint16_t number = 255;
  // Follows the port number, except that a base address and IRQ given with no port or with port 0
  // use slot 1.
  uint8_t slot = 255;
  uint16_t base = 0;
  uint16_t irq = 0;
  // A code for the speed, not the speed itself: 19200 is 8. Codes do not rise with speed
  // throughout, since 7200 is 10 and 9600 is 7.
  uint8_t dte = 0;
  // Set by -l or by the speed. With the standard profile 4800 already turns it on; with the puzzle
  // profile it does not, though 7200 and 9600 do.
  bool flow = false;
  // The default marks a missing -t and stays distinct from 0, which -t without digits gives.
  int32_t minutes = -255;
  std::string name = {};
  std::string path = {};
  bool noCarrier = false;
  // -o sets this to 0.
  uint8_t buffering = 32;
};

// The defaults of the wanted record are what an empty command line leaves, so a row names just the
// fields its arguments change. Rows that end in the usage leave it at the defaults, and it is not
// compared.
struct Case {
  const char* what;
  std::vector<std::string> args;
  bool puzzle;
  int exit;  // 1 = the usage
  Want want;
};

// Some rows pin down arithmetic. -b12345 keeps the low 16 bits, 0x2345; G is code 71, so it counts
// as 16; -t70000 wraps to 4464. A letter that takes a value uses the rest of its argument, so -lc2
// works but -c2l fails. Words that are not options are joined with a space to form the name, which
// is cut to 25 characters and has control characters replaced by dots.
const Case kCases[] = {
    {"name, port, speed, time",
     {"John", "Smith", "-c2", "-s19200", "-t15"},
     false,
     0,
     {.kind = 0, .number = 2, .slot = 2, .dte = 8, .flow = true, .minutes = 15, .name = "John Smith"}},
    {"nothing given", {}, false, 0, {}},
    {"-c without digits is local", {"-c"}, false, 0, {.kind = 0, .number = 0, .slot = 0}},
    {"two -c", {"-c2", "-c3"}, false, 1, {}},
    {"-c with -f", {"-c2", "-f1"}, false, 1, {}},
    {"-f without digits", {"-f"}, false, 0, {.kind = 1, .number = 255, .slot = 255}},
    {"-d with digits", {"-d3"}, false, 0, {.kind = 2, .number = 3, .slot = 3}},
    {"-f and -d", {"-f", "-d"}, false, 1, {}},
    {"base and irq, no port",
     {"Bob", "-b2A0", "-i5"},
     false,
     0,
     {.kind = 0, .number = 255, .slot = 1, .base = 0x2A0, .irq = 5, .name = "Bob"}},
    {"base and irq with -c0",
     {"-c0", "-b2A0", "-i5"},
     false,
     0,
     {.kind = 0, .number = 0, .slot = 1, .base = 0x2A0, .irq = 5}},
    {"base and irq with -c3",
     {"-c3", "-b3E8", "-i4"},
     false,
     0,
     {.kind = 0, .number = 3, .slot = 3, .base = 0x3E8, .irq = 4}},
    {"base without irq", {"-b2A0"}, false, 1, {}},
    {"irq without base", {"-i5"}, false, 1, {}},
    {"base, irq and FOSSIL", {"-b2A0", "-i5", "-f1"}, false, 1, {}},
    {"base without digits", {"-b", "-i5"}, false, 1, {}},
    {"base twice", {"-b2A0", "-b3F8", "-i5"}, false, 1, {}},
    {"hex, lower case", {"-b3f8", "-i4"}, false, 0, {.slot = 1, .base = 0x3F8, .irq = 4}},
    {"hex, five characters", {"-b12345", "-i4"}, false, 0, {.slot = 1, .base = 0x2345, .irq = 4}},
    {"hex, any other character is code - 55", {"-bG", "-i4"}, false, 0, {.slot = 1, .base = 16, .irq = 4}},
    {"value letter not last", {"-c2l"}, false, 1, {}},
    {"value letter last", {"-lc2"}, false, 0, {.kind = 0, .number = 2, .slot = 2, .flow = true}},
    {"flags run together, upper case, slash", {"/LON"}, false, 0, {.flow = true, .noCarrier = true, .buffering = 0}},
    {"-l twice", {"-l", "-l"}, false, 1, {}},
    {"-o twice", {"-o", "-o"}, false, 1, {}},
    {"-n twice", {"-n", "-n"}, false, 1, {}},
    {"unknown letter", {"-x"}, false, 1, {}},
    {"question mark", {"John", "?"}, false, 1, {}},
    {"bad decimal", {"-tabc"}, false, 1, {}},
    {"-t without digits", {"-t"}, false, 0, {.minutes = 0}},
    {"-t as a 16-bit word", {"-t70000"}, false, 0, {.minutes = 70000 - 65536}},
    {"-t twice", {"-t15", "-t20"}, false, 1, {}},
    {"speed 0 is no speed", {"-s0"}, false, 0, {.dte = 0}},
    {"speed without digits", {"-s"}, false, 0, {.dte = 0}},
    {"speed twice", {"-s2400", "-s9600"}, false, 1, {}},
    {"38400", {"-s38400"}, false, 0, {.dte = 9, .flow = true}},
    {"57600", {"-s57600"}, false, 0, {.dte = 14, .flow = true}},
    {"2400 leaves flow control off", {"-s2400"}, false, 0, {.dte = 5}},
    {"4800 turns flow control on", {"-s4800"}, false, 0, {.dte = 6, .flow = true}},
    {"-p gets a backslash", {"-pC:\\BBS\\NODE1"}, false, 0, {.path = "C:\\BBS\\NODE1\\"}},
    {"-p with a backslash", {"-pC:\\BBS\\"}, false, 0, {.path = "C:\\BBS\\"}},
    {"-p without text", {"-p"}, false, 1, {}},
    {"-p twice", {"-pA", "-pB"}, false, 1, {}},
    {"26-character name cut to 25", {"ABCDEFGHIJKLM", "NOPQRSTUVWXY"}, false, 0, {.name = "ABCDEFGHIJKLM NOPQRSTUVWX"}},
    {"control characters in the name", {"Eve\x1B[2J", "\x7F"}, false, 0, {.name = "Eve.[2J ."}},
    // The puzzle form.
    {"puzzle: -n is unknown", {"-n"}, true, 1, {}},
    {"puzzle: 4800 leaves flow control off", {"-s4800"}, true, 0, {.dte = 6}},
    {"puzzle: 9600 turns it on", {"-s9600"}, true, 0, {.dte = 7, .flow = true}},
    {"puzzle: 7200 (code 10) turns it on", {"-s7200"}, true, 0, {.dte = 10, .flow = true}},
};

TEST(ParseCommandLine, Table) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    // A new run for each row, because construction clears the call record. The leftovers must
    // therefore be planted after this line.
    DoorRun run(c.puzzle ? PuzzleDoorProfile() : StandardDoorProfile());
    // Leftovers of an earlier call must be reset.
    CallInfo().userName = "stale";
    CallInfo().portSlot = 7;
    CallInfo().inactivityMinutes = 0;
    // A bad command line ends the program from inside the parser, and the virtual machine turns
    // that into the returned code.
    int code = run.Run(c.args, [] { ParseCommandLine(); });
    ASSERT_EQ(code, c.exit);
    if (c.exit != 0) {
      // Compares the whole console, so a usage exit must not print an additional error line.
      EXPECT_EQ(run.ConsoleLines(), UsageLines());
      continue;
    }
    EXPECT_TRUE(run.ConsoleLines().empty());
    const CallInfoRecord& ci = CallInfo();
    EXPECT_EQ(ci.portKind, c.want.kind);
    EXPECT_EQ(ci.portNumber, c.want.number);
    EXPECT_EQ(ci.portSlot, c.want.slot);
    EXPECT_EQ(ci.baseAddress, c.want.base);
    EXPECT_EQ(ci.irq, c.want.irq);
    EXPECT_EQ(ci.dteSpeed, c.want.dte);
    EXPECT_EQ(ci.flowControl, c.want.flow);
    EXPECT_EQ(ci.minutesLeft, c.want.minutes);
    EXPECT_EQ(ci.userName, c.want.name);
    EXPECT_EQ(ci.dropFilePath, c.want.path);
    EXPECT_EQ(ci.noCarrierCheck, c.want.noCarrier);
    EXPECT_EQ(ci.outputBuffering, c.want.buffering);
    // Zero was planted before the run, so 5 proves that the parser sets this value itself.
    EXPECT_EQ(ci.inactivityMinutes, 5);
    // Naming a port does not by itself mark the call as remote.
    EXPECT_FALSE(ci.remote);
  }
}

// As a drop file's speed line: a speed no modem had is named, not taken
// for a speed not given.
TEST(ParseCommandLine, SpeedNotInTheTableIsAnInvalidBaudRate) {
  for (const char* speed : {"31250", "1234", "-5"}) {
    SCOPED_TRACE(speed);
    DoorRun run;
    // The name and port are valid, which leaves the speed as the sole cause of the exit.
    EXPECT_EQ(run.Run({"Jane", "-c1", std::string("-s") + speed}, [] { ParseCommandLine(); }), 1);
    // One error line and no usage text, with the speed shown as it was typed, sign included.
    EXPECT_EQ(run.ConsoleLines(), std::vector<std::string>{std::string("ERROR: Invalid baud rate ") + speed});
  }
}

TEST(ShowUsage, TextAndExitCode) {
  const std::vector<std::string> standard = {
      "",
      "Kestrune BBS systems:",
      "   Run in your node's home directory without any parameters.",
      "",
      "BBS systems that support DOOR.SYS or PCBOARD.SYS:",
      "   -pPATH  = Path to DOOR.SYS or PCBOARD.SYS if not current directory",
      "   -d      = Digiboard support",
      "   -f      = FOSSIL support",
      "",
      "BBS systems that do not support DOOR.SYS or PCBOARD.SYS:",
      "   USER NAME = current user's full name (Required)",
      "   -cPORT    = Standard COM port, ex: -c2 (for COM2:)",
      "   -sSPEED   = Communication speed, ex: -s19200",
      "   -tTIME    = User's time remaining in minutes, ex: -t15",
      "   -dPORT    = Digiboard support with port number, ex: -d2",
      "   -fPORT    = FOSSIL support with port number, ex: -f2",
      "   -bADDR    = Non-standard hex base addr, ex: -b2A0",
      "   -iIRQ     = Non-standard IRQ, ex: -i5 (for IRQ5)",
      "   -l        = Enable hardware flow control",
      "   -o        = Disable output buffering",
      "   -n        = No carrier checking",
  };
  {
    DoorRun run;
    // Showing the usage does not return to its caller; it ends the program with code 1.
    EXPECT_EQ(run.Run({}, [] { ShowUsage(); }), 1);
    EXPECT_EQ(run.ConsoleLines(), standard);
  }
  {
    DoorRun run(PuzzleDoorProfile());
    EXPECT_EQ(run.Run({}, [] { ShowUsage(); }), 1);
    std::vector<std::string> puzzle = standard;
    // Drops the -n line, an option the puzzle profile rejects as unknown. This relies on that line
    // being last in the list.
    puzzle.pop_back();
    EXPECT_EQ(run.ConsoleLines(), puzzle);
  }
}

TEST(FatalError, MessageLineAndExitCode) {
  DoorRun run;
  // The caller passes the bare message; the prefix is added on the way to the console.
  EXPECT_EQ(run.Run({}, [] { FatalError("Com port not specified"); }), 1);
  EXPECT_EQ(run.ConsoleLines(), std::vector<std::string>{"ERROR: Com port not specified"});
  // On the screen itself, not only in the collected lines.
  EXPECT_NE(run.vm().screen().Dump().find("ERROR: Com port not specified"), std::string::npos);
}

TEST(SpeedCode, TableAndSixteenBitPatterns) {
  const std::pair<int32_t, uint8_t> cases[] = {
      {150, 1},    {300, 2},    {600, 3},   {1200, 4},   {2400, 5},   {4800, 6},          {9600, 7},
      {19200, 8},  {38400, 9},  {7200, 10}, {12000, 11}, {14400, 12}, {16800, 13},        {57600, 14},
      {-27136, 9}, {-7936, 14}, {0, 0},     {110, 0},    {115200, 0}, {38400 + 65536, 9},
  };
  // The cast keeps the low 16 bits. 38400 and -27136 are the same pattern and share code 9, as
  // does 38400 + 65536. 115200 becomes 49664, which has no code and gives 0.
  for (auto [speed, code] : cases) EXPECT_EQ(SpeedCode(uint16_t(speed)), code) << speed;
  // Read as a number, anything above 57600 runs as 57600.
  const std::pair<int32_t, uint8_t> numbers[] = {
      {57600, 14}, {57601, 14}, {115200, 14}, {230400, 14}, {38400 + 65536, 14},
      {38400, 9},  {-27136, 9}, {0, 0},       {110, 0},
  };
  // Without the cast 38400 + 65536 stays 103936 and is capped to the code of 57600. A negative
  // 16-bit pattern such as -27136 is still recognised as 38400.
  for (auto [speed, code] : numbers) EXPECT_EQ(SpeedCodeOf(speed), code) << speed;
}

TEST(ParseSpeed, TrimmingAndInvalidText) {
  struct SpeedCase {
    std::string text;
    bool puzzle;
    int exit;
    uint8_t code;
    std::vector<std::string> console;
  };
  // The standard profile trims both ends, the puzzle profile just the front, so a trailing blank
  // is an error there and shows in its message. Zero in any form means no speed and is accepted,
  // while empty text, negative 2400 and numbers beyond 32 bits are refused.
  const SpeedCase cases[] = {
      {"2400", false, 0, 5, {}},
      {"  19200  ", false, 0, 8, {}},
      {"38400", false, 0, 9, {}},
      {"0", false, 0, 0, {}},  // not given
      {" 0 ", false, 0, 0, {}},
      {"-0", false, 0, 0, {}},
      {"-2400", false, 1, 0, {"ERROR: Invalid baud rate -2400"}},
      {"  fast  ", false, 1, 0, {"ERROR: Invalid baud rate fast"}},
      {"", false, 1, 0, {"ERROR: Invalid baud rate "}},
      {"115200", false, 0, 14, {}},
      {"230400", true, 0, 14, {}},
      {"99999999999", false, 1, 0, {"ERROR: Invalid baud rate 99999999999"}},
      {"  2400", true, 0, 5, {}},
      {"2400 ", true, 1, 0, {"ERROR: Invalid baud rate 2400 "}},
  };
  for (const SpeedCase& c : cases) {
    SCOPED_TRACE("[" + c.text + "]");
    DoorRun run(c.puzzle ? PuzzleDoorProfile() : StandardDoorProfile());
    uint8_t got = 0;
    // On invalid text the program ends before the assignment, so the result keeps its initial 0.
    // That is why failing rows expect code 0.
    EXPECT_EQ(run.Run({}, [&] { got = ParseSpeed(c.text); }), c.exit);
    EXPECT_EQ(got, c.code);
    EXPECT_EQ(run.ConsoleLines(), c.console);
  }
}

// Accepts leading blanks and a sign, then digits up to the very end. An empty result marks
// failure, so it cannot be confused with a parsed 0. The limits are those of a signed 32-bit
// number: 2147483648 fails, but its negative is still in range.
TEST(ParseInteger, RunTimeConversion) {
  EXPECT_EQ(ParseInteger("15"), 15);
  EXPECT_EQ(ParseInteger("  -7"), -7);
  EXPECT_EQ(ParseInteger("+2147483647"), 2147483647);
  EXPECT_EQ(ParseInteger("-2147483648"), INT32_MIN);
  EXPECT_EQ(ParseInteger("2147483648"), std::nullopt);
  // Trailing blanks are not skipped, so a caller that wants to allow them has to trim first.
  EXPECT_EQ(ParseInteger("15 "), std::nullopt);
  EXPECT_EQ(ParseInteger("1x"), std::nullopt);
  EXPECT_EQ(ParseInteger("-"), std::nullopt);
  EXPECT_EQ(ParseInteger(""), std::nullopt);
}

}  // namespace
}  // namespace door

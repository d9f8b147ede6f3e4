// The door log: its lines as decisions (start, why a run ended), and whole
// start-ups on the virtual machine with the log kept by the test.
#include "doorkit/startup/doorlog.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "doorkit/startup/cmdline.h"
#include "doorstartup_fixture.h"
#include "pc/machine/machine.h"

namespace door {
namespace {

using testing::CallerTerminal;
using testing::StartupTest;

TEST(DoorLog, WhyARunEnded) {
  struct Case {
    int code;
    bool hangUp, timeUp, idle;
    int messages;
    RunEnd want;
  };
  const Case cases[] = {
      {0, false, false, false, 0, RunEnd::kQuit},
      {0, false, true, false, 0, RunEnd::kTimeUp},
      {0, false, false, true, 0, RunEnd::kIdle},
      {0, false, false, false, 1, RunEnd::kQuit},  // a high-score file's message: still the caller's quit
      {1, true, false, false, 1, RunEnd::kHangUp},
      {1, false, false, false, 0, RunEnd::kHangUp},  // silent: only a lost caller or SIGHUP/SIGTERM
      {1, false, false, false, 1, RunEnd::kError},
      {2, false, false, false, 3, RunEnd::kError},
      {100, false, false, false, 1, RunEnd::kError},
      {130, false, false, false, 0, RunEnd::kInterrupted},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(DoorLogExitText(c.code, c.want));
    EXPECT_EQ(RunEndFor(c.code, c.hangUp, c.timeUp, c.idle, c.messages), c.want);
  }
  EXPECT_EQ(DoorLogExitText(0, RunEnd::kTimeUp), "exit 0: time up");
  EXPECT_EQ(DoorLogExitText(1, RunEnd::kHangUp), "exit 1: hang-up");
}

TEST(DoorLog, StartLineAndTerminal) {
  CallInfoRecord ci;
  ci.userName = "Jane Doe";
  ci.node = 3;
  ci.remote = true;
  ci.ripActive = true;
  ci.ripMajor = 1;
  ci.ripMinor = 54;
  ci.ripVendor = 10;
  ci.ripTerminal = RipTerminal::kCompat;
  EXPECT_EQ(DoorLogStartText(ci, "gridbane", "COM1 (KRPC_COM1=fd:13, a socket)", "ANSI"),
            "start gridbane: node 3, caller \"Jane Doe\", line COM1 (KRPC_COM1=fd:13, a socket), terminal ANSI");
  EXPECT_EQ(DoorLogStartText(CallInfoRecord{}, "orbflip", "", ""),
            "start orbflip: node not known, caller not known, line not known, terminal not known");
  CallInfo() = ci;
  EXPECT_EQ(TerminalKind(ci), "RIPscrip 1.54, vendor 10, compat");
  ci.ripActive = false;
  EXPECT_EQ(TerminalKind(ci), "ANSI");
  ci.remote = false;
  EXPECT_EQ(TerminalKind(ci), "local");
}

// A DOOR.SYS for Jane Doe on COM1 at node `node` with 30 minutes, its
// second line `speed`.
std::string DoorSys(int node, const std::string& speed = "38400") {
  std::string out = "COM1:\r\n" + speed + "\r\n8\r\n" + std::to_string(node) + "\r\n38400\r\n";
  for (int line = 6; line <= 19; ++line)
    out += (line == 10 ? "Jane Doe" : line == 19 ? "30" : "") + std::string("\r\n");
  return out;
}

class DoorLogStartup : public StartupTest {
 protected:
  DoorLogStartup() {
    vm_.machine().SetLogSink([this](std::string_view line) { log_.emplace_back(line); });
  }
  std::vector<std::string> log_;
};

// What the door says before the call's facts are known (an unknown
// setting) comes after the start line; the run ends with its reason.
TEST_F(DoorLogStartup, StartLineFirstThenMessagesThenTheEnd) {
  vm_.machine().SetSetting("KRPC_RIP", "fancy");
  WriteFile("DOOR.SYS", DoorSys(4));
  Caller(1, CallerTerminal::kAnswers, "RIPSCRIP015400");
  EXPECT_EQ(Start({}), 0);
  EXPECT_EQ(log_, (std::vector<std::string>{
                      "start ORBFLIP: node 4, caller \"Jane Doe\", line COM1, terminal RIPscrip 1.54, vendor 0, compat",
                      "KRPC_RIP: unknown value \"fancy\" (auto, full or compat)",
                      "exit 0: quit",
                  }));
}

TEST_F(DoorLogStartup, AStartUpErrorIsLoggedWithWhatWasKnown) {
  WriteFile("DOOR.SYS", DoorSys(4, "9999"));
  EXPECT_EQ(Start({}), 1);
  EXPECT_EQ(log_, (std::vector<std::string>{
                      "start ORBFLIP: node 4, caller not known, line COM1, terminal not known",
                      "ERROR: Invalid baud rate 9999",
                      "exit 1: error",
                  }));
}

// A caller gone while the door asks what the terminal is: one message naming
// the line, and a hang-up in the log. Gone later: silent.
TEST_F(DoorLogStartup, ALineGoneDuringStartUpIsSaid) {
  WriteFile("DOOR.SYS", DoorSys(2));
  CallerTerminal& t = Caller(1, CallerTerminal::kSilent);
  t.SetCarrier(false);
  EXPECT_EQ(Start({}), 1);
  EXPECT_EQ(lines_,
            std::vector<std::string>{"ERROR: the caller's line COM1 ended at once, before the door showed anything"});
  ASSERT_FALSE(log_.empty());
  EXPECT_EQ(log_.back(), "exit 1: hang-up");

  lines_.clear();
  log_.clear();
  CallerTerminal& later = Caller(1, CallerTerminal::kAnswers, "RIPSCRIP015400");
  EXPECT_EQ(Start({}, StandardDoorProfile(),
                  [&] {
                    later.SetCarrier(false);
                    CheckCarrier();
                  }),
            1);
  EXPECT_TRUE(lines_.empty());
  EXPECT_EQ(log_.back(), "exit 1: hang-up");
}

}  // namespace
}  // namespace door

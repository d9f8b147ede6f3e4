// A signal that ends a program on the real machine: the program ends
// through its exit procedures where it waits, never from a destructor that
// waits for the caller's output (an exception leaving a destructor would
// abort the process).
#include <gtest/gtest.h>
#include <signal.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "pc/host/real_machine.h"
#include "pc/runtime/program.h"

namespace pc::host {
namespace {

// A window whose closing waits for the caller to take its output: the
// signal arrives meanwhile. Undoing drawing holds halts back, as the door
// library's windows do; a window closed by an exception on its way out
// needs nothing.
struct ClosingWindow {
  int sig;
  bool holds = true;
  ~ClosingWindow() {
    std::optional<rt::HaltHold> hold;
    if (holds) hold.emplace();
    std::raise(sig);
    for (int i = 0; i < 3; ++i) M().Idle();
    std::fputs("window closed\n", stderr);
  }
};

// Runs a program on the real machine in this (forked) process and exits
// with its exit code.
[[noreturn]] void RunAndExit(const std::function<void()>& body) {
  setenv("KRPC_CONSOLE", "none", 1);
  char name[] = "door";
  char* argv[] = {name, nullptr};
  const int code = RunMain(1, argv, [&body] {
    rt::AddExitProc([] { std::fputs("exit procedures ran\n", stderr); });
    body();
  });
  std::exit(code);
}

// The program then waits for a key that never comes.
void WaitForever() {
  for (;;) M().Idle(18);
}

TEST(RealMachineHalt, SignalWhileAWindowClosesEndsTheProgramAfterTheWindowClosed) {
  for (int sig : {SIGHUP, SIGTERM}) {
    SCOPED_TRACE(strsignal(sig));
    EXPECT_EXIT(RunAndExit([sig] {
                  { ClosingWindow w{sig}; }
                  WaitForever();
                }),
                ::testing::ExitedWithCode(1), "window closed\nexit procedures ran\n");
  }
}

// A program already ending (its carrier gone, say) closes its windows on
// the way out; a signal then changes nothing.
TEST(RealMachineHalt, SignalWhileAHaltUnwindsThroughAClosingWindowKeepsThatHalt) {
  EXPECT_EXIT(RunAndExit([] {
                ClosingWindow w{SIGTERM, false};
                rt::Halt(3);
              }),
              ::testing::ExitedWithCode(3), "window closed\nexit procedures ran\n");
}

// Where nothing holds it back, the signal ends the program at its next
// wait, as before.
TEST(RealMachineHalt, SignalEndsAWaitingProgramAtItsNextWait) {
  EXPECT_EXIT(RunAndExit([] {
                std::raise(SIGTERM);
                std::fputs("still running\n", stderr);
                WaitForever();
              }),
              ::testing::ExitedWithCode(1), "still running\nexit procedures ran\n");
}

// A hold keeps the signal's end back until it is gone.
TEST(RealMachineHalt, HaltHoldDefersTheEndUntilItIsGone) {
  EXPECT_EXIT(RunAndExit([] {
                {
                  rt::HaltHold hold;
                  std::raise(SIGTERM);
                  for (int i = 0; i < 3; ++i) M().Idle();
                  std::fputs("held\n", stderr);
                }
                WaitForever();
              }),
              ::testing::ExitedWithCode(1), "held\nexit procedures ran\n");
}

}  // namespace
}  // namespace pc::host

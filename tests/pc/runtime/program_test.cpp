/*
 * Runs small programs inside the simulated machine and checks how they end: by returning, by
 * Halt() or by an exception, from the main body, an exit procedure or an interrupt handler.
 * Whichever way is taken, control comes back from Run() with an exit code after the exit
 * procedures have run. The random generator is checked for range, spread, repeatability and
 * seeding from the clock.
 */
#include "pc/runtime/program.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "pc/machine/machine.h"
#include "pc/runtime/random.h"
#include "pc/sim/virtual_machine.h"

namespace pc::rt {
namespace {

TEST(Halt, ExitProceduresRunNewestFirstAndRunnerReturnsCode) {
  sim::VirtualMachine vm;
  std::vector<int> order;
  int code = vm.Run({"C:\\DOORS\\ORBFLIP.EXE", {"-l", "Sysop"}}, [&] {
    EXPECT_EQ(ParamCount(), 2);
    EXPECT_EQ(ParamStr(0), "C:\\DOORS\\ORBFLIP.EXE");
    EXPECT_EQ(ParamStr(2), "Sysop");
    // A parameter past the last one reads as an empty string; number 0 is the program's path and
    // is not counted.
    EXPECT_EQ(ParamStr(3), "");
    AddExitProc([&] { order.push_back(1); });
    AddExitProc([&] { order.push_back(2); });
    AddExitProc([&] { order.push_back(3); });
    Halt(7);
    order.push_back(99);  // never reached
  });
  EXPECT_EQ(code, 7);
  EXPECT_EQ(order, (std::vector<int>{3, 2, 1}));
}

TEST(Halt, EndingNormallyGivesZeroAndHaltInExitProcChangesCode) {
  sim::VirtualMachine vm;
  std::vector<int> order;
  EXPECT_EQ(vm.Run({}, [] {}), 0);
  int code = vm.Run({}, [&] {
    AddExitProc([&] { order.push_back(1); });
    AddExitProc([&] {
      order.push_back(2);
      // Halt() here ends this procedure, the older one still runs, and code 2 replaces the 0 of a
      // normal end.
      Halt(2);
    });
  });
  EXPECT_EQ(code, 2);
  EXPECT_EQ(order, (std::vector<int>{2, 1}));
}

TEST(Halt, InsideInterruptHandlerOrThrowingHandlerStillRunsExitProcsOnce) {
  sim::VirtualMachine vm;
  Machine& m = vm.machine();
  int runs = 0;
  VectorHook halts(m, 0x60, [](Regs&) { Halt(1); });
  VectorHook throws(m, 0x61, [](Regs&) { throw std::runtime_error("boom"); });
  int code = vm.Run({}, [&] {
    AddExitProc([&] { ++runs; });
    Regs r;
    Intr(0x60, r);
  });
  EXPECT_EQ(code, 1);
  EXPECT_EQ(runs, 1);
  runs = 0;
  code = vm.Run({}, [&] {
    AddExitProc([&] { ++runs; });
    Regs r;
    Intr(0x61, r);
  });
  // An exception that escapes the program becomes exit code 255.
  EXPECT_EQ(code, 255);
  EXPECT_EQ(runs, 1);
}

TEST(Halt, IrqHandlerHaltingLeavesInterruptsOn) {
  sim::VirtualMachine vm;
  Machine& m = vm.machine();
  VectorHook h(m, 0x0B, [](Regs&) { Halt(1); });
  int code = vm.Run({}, [&] {
    // F7h clears mask bit 3, letting in IRQ 3, which arrives at vector 08h + 3 = 0Bh.
    m.Out(0x21, 0xF7);
    m.RaiseIrq(3);
    m.SafePoint();
  });
  EXPECT_EQ(code, 1);
  // A handler is entered with interrupts off, and Halt() skips its normal return, so they must be
  // turned on again another way.
  EXPECT_TRUE(m.InterruptsEnabled());
}

TEST(Random, UniformInRangeAndRepeatableFromSeed) {
  sim::VirtualMachine vm;
  SetRandSeed(12345);
  std::vector<int> counts(6);
  std::vector<int> first;
  for (int i = 0; i < 6000; ++i) {
    int r = Random(6);
    ASSERT_GE(r, 0);
    ASSERT_LT(r, 6);
    ++counts[size_t(r)];
    if (i < 20) first.push_back(r);
  }
  // 6000 draws over six values average 1000 each; the fixed seed makes the counts repeat on each
  // run.
  for (int c : counts) EXPECT_NEAR(c, 1000, 150);
  SetRandSeed(12345);
  for (int i = 0; i < 20; ++i) EXPECT_EQ(Random(6), first[size_t(i)]);
  EXPECT_EQ(Random(0), 0);
  EXPECT_EQ(Random(1), 0);
}

TEST(Random, SeededFromTimeOfDay) {
  sim::SimConfig a, b;
  a.time = {10, 0, 0, 0};
  b.time = {10, 0, 7, 0};
  uint32_t sa, sb;
  {
    sim::VirtualMachine vm(a);
    Randomize();
    sa = RandSeed();
  }
  {
    sim::VirtualMachine vm(b);
    Randomize();
    sb = RandSeed();
  }
  EXPECT_NE(sa, sb);
}

}  // namespace
}  // namespace pc::rt

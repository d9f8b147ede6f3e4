#include "pc/machine/machine.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <thread>
#include <vector>

#include "pc/sim/virtual_machine.h"

namespace pc {
namespace {

// Handlers come and go (every test's hooks); a handler that stays keeps
// its address to itself however many came after it.
TEST(Vectors, LiveHandlerKeepsItsAddressWhenTheAddressesComeRound) {
  sim::VirtualMachine vm;
  Machine& m = vm.machine();
  int kept = 0, others = 0;
  HandlerRef stays = m.InstallHandler([&](Regs&) { ++kept; });
  m.SetVector(0x7E, stays.address());
  for (int i = 0; i < 70000; ++i) {
    HandlerRef passing = m.InstallHandler([&](Regs&) { ++others; });
    ASSERT_NE(passing.address(), stays.address()) << "installation " << i;
  }
  Regs r;
  m.Intr(0x7E, r);
  EXPECT_EQ(kept, 1);
  EXPECT_EQ(others, 0);
}

TEST(Vectors, SaveSwapRestoreByValue) {
  sim::VirtualMachine vm;
  Machine& m = vm.machine();
  std::vector<int> calls;
  HandlerRef a = m.InstallHandler([&](Regs&) { calls.push_back(1); });
  HandlerRef b = m.InstallHandler([&](Regs&) { calls.push_back(2); });
  EXPECT_NE(a.address(), b.address());

  m.SetVector(0x7E, a.address());
  FarPtr saved = m.GetVector(0x7E);
  m.SetVector(0x7E, b.address());
  Regs r;
  m.Intr(0x7E, r);
  m.SetVector(0x7E, saved);
  m.Intr(0x7E, r);
  EXPECT_EQ(calls, (std::vector<int>{2, 1}));

  // Swapping two vectors by value moves their handlers with them.
  m.SetVector(0x7A, b.address());
  FarPtr t = m.GetVector(0x7A);
  m.SetVector(0x7A, m.GetVector(0x7E));
  m.SetVector(0x7E, t);
  calls.clear();
  m.Intr(0x7E, r);
  m.Intr(0x7A, r);
  EXPECT_EQ(calls, (std::vector<int>{2, 1}));
}

TEST(Vectors, AddressWithoutHandlerLeavesRegistersAlone) {
  sim::VirtualMachine vm;
  Machine& m = vm.machine();
  m.SetVector(0x79, FarPtr{0x0000, 0x6B72});
  Regs r;
  r.ax = 0x1234;
  r.bx = 0x5678;
  r.flags = kCarry;
  m.Intr(0x79, r);
  EXPECT_EQ(r.ax, 0x1234);
  EXPECT_EQ(r.bx, 0x5678);
  EXPECT_TRUE(r.carry());
  EXPECT_EQ(m.GetVector(0x79), (FarPtr{0x0000, 0x6B72}));
  m.Intr(0x33, r);  // never set at all
  EXPECT_EQ(r.ax, 0x1234);
}

TEST(Vectors, HookRestoresPreviousAndChains) {
  sim::VirtualMachine vm;
  Machine& m = vm.machine();
  HandlerRef base = m.InstallHandler([](Regs& r) { r.ax = 1; });
  m.SetVector(0x10, base.address());
  {
    VectorHook hook;
    hook = VectorHook(m, 0x10, [&](Regs& r) {
      hook.Chain(r);
      r.ax = uint16_t(r.ax + 10);
    });
    Regs r;
    m.Intr(0x10, r);
    EXPECT_EQ(r.ax, 11);
  }
  EXPECT_EQ(m.GetVector(0x10), base.address());
  Regs r;
  m.Intr(0x10, r);
  EXPECT_EQ(r.ax, 1);
}

TEST(Blocks, PublishedBlockResolvesFromItsAddress) {
  sim::VirtualMachine vm;
  Machine& m = vm.machine();
  uint8_t block[0x20] = {5, 'K', 'R', 'B', 'B', 'S'};
  block[0x13] = 0x34;
  block[0x14] = 0x12;
  FarPtr at = m.Publish(block, sizeof block);
  EXPECT_EQ(m.Resolve(at, 6), block);
  EXPECT_EQ(m.PeekWord(FarPtr{at.seg, uint16_t(at.off + 0x13)}), 0x1234);
  EXPECT_EQ(m.Resolve(FarPtr{at.seg, uint16_t(at.off + 0x1F)}, 2), nullptr);  // runs past the end
  m.Unpublish(at);
  EXPECT_EQ(m.Resolve(at, 1), nullptr);
}

// A device that raises an IRQ when told to.
struct IrqDevice : PortDevice {
  int irq;
  explicit IrqDevice(int n) : irq(n) {}
  uint8_t In(uint16_t) override { return 0x42; }
  void Out(uint16_t, uint8_t v) override {
    if (v)
      M().RaiseIrq(irq);
    else
      M().LowerIrq(irq);
  }
};

struct IrqFixture : ::testing::Test {
  sim::VirtualMachine vm;
  Machine& m = vm.machine();
  IrqDevice dev{4};
  PortClaim claim = m.ClaimPorts(0x3F8, 0x3FF, &dev);
  int delivered = 0;
  bool ifInHandler = true;
  VectorHook hook{m, 0x0C, [this](Regs&) {
                    ++delivered;
                    ifInHandler = m.InterruptsEnabled();
                    M().LowerIrq(4);
                    M().Out(0x20, 0x20);
                  }};
  void Unmask(int irq) { m.Out(0x21, uint8_t(m.In(0x21) & ~(1 << irq))); }
};

TEST_F(IrqFixture, RaisedWhileDisabledIsDeliveredAtEnable) {
  m.Out(0x21, 0xFF);
  Unmask(4);
  m.DisableInterrupts();
  m.Out(0x3F8, 1);
  m.In(0x3F8);
  Regs r;
  m.Intr(0x99, r);
  m.ReadTicks();
  EXPECT_EQ(delivered, 0);
  m.EnableInterrupts();
  EXPECT_EQ(delivered, 1);
  EXPECT_FALSE(ifInHandler);
  EXPECT_TRUE(m.InterruptsEnabled());
}

TEST_F(IrqFixture, MaskedIrqIsNotDeliveredUntilUnmasked) {
  m.Out(0x21, 0xFF);
  m.Out(0x3F8, 1);
  m.In(0x3F8);
  m.Idle();
  EXPECT_EQ(delivered, 0);
  Unmask(4);
  EXPECT_EQ(delivered, 1);
}

TEST_F(IrqFixture, NoEndOfInterruptHoldsOffTheSameIrq) {
  hook.Reset();  // the new hook must chain to what was there first
  hook = VectorHook(m, 0x0C, [this](Regs&) {
    ++delivered;
    M().LowerIrq(4);
  });
  m.Out(0x21, 0xFF);
  Unmask(4);
  m.Out(0x3F8, 1);
  m.Out(0x3F8, 0);
  m.Out(0x3F8, 1);  // a new edge, but IRQ 4 is still in service
  m.In(0x3F8);
  EXPECT_EQ(delivered, 1);
  m.Out(0x20, 0x63);  // EOI for another IRQ changes nothing
  EXPECT_EQ(delivered, 1);
  m.Out(0x20, 0x64);  // specific EOI for IRQ 4: the latched edge comes in
  EXPECT_EQ(delivered, 2);
}

TEST_F(IrqFixture, SlaveIrqUsesItsVectorAndBothControllers) {
  int seen = 0;
  VectorHook h(m, 0x74, [&](Regs&) {
    ++seen;
    M().LowerIrq(12);
    M().Out(0xA0, 0x20);
    M().Out(0x20, 0x20);
  });
  m.Out(0xA1, 0xFF);
  m.Out(0x21, 0xFF);
  m.RaiseIrq(12);
  m.In(0x80);
  EXPECT_EQ(seen, 0);
  m.Out(0xA1, 0xEF);
  EXPECT_EQ(seen, 0);  // cascade still masked on the master
  m.Out(0x21, 0xFB);
  EXPECT_EQ(seen, 1);
}

TEST(Ports, UnclaimedPortsFloat) {
  sim::VirtualMachine vm;
  Machine& m = vm.machine();
  EXPECT_EQ(m.In(0x2E8), 0xFF);
  m.Out(0x2E8, 0x12);  // ignored
  IrqDevice dev{3};
  {
    PortClaim c = m.ClaimPorts(0x2E8, 0x2EF, &dev);
    EXPECT_EQ(m.In(0x2EF), 0x42);
    EXPECT_EQ(m.In(0x2F0), 0xFF);
  }
  EXPECT_EQ(m.In(0x2E8), 0xFF);
}

TEST(Events, RunInTimeOrderAsTheClockMoves) {
  sim::VirtualMachine vm;
  std::vector<int> order;
  vm.At(sim::Ticks(5), [&] { order.push_back(5); });
  vm.At(sim::Ticks(2), [&] { order.push_back(2); });
  vm.At(sim::Ticks(2), [&] { order.push_back(3); });
  vm.Advance(sim::Ticks(1));
  EXPECT_TRUE(order.empty());
  vm.Advance(sim::Ticks(10));
  EXPECT_EQ(order, (std::vector<int>{2, 3, 5}));
  EXPECT_EQ(vm.clock().Now(), sim::Ticks(11));
}

TEST(Idle, VirtualIdleJumpsToNextEventOrTick) {
  sim::VirtualMachine vm;
  Machine& m = vm.machine();
  bool fired = false;
  vm.At(sim::Millis(10), [&] { fired = true; });
  m.Idle();
  EXPECT_TRUE(fired);
  EXPECT_EQ(m.Now(), sim::Millis(10));
  uint32_t t0 = m.ReadTicks();
  m.Idle();
  EXPECT_EQ(m.ReadTicks(), t0 + 1);
}

TEST(Idle, LoopReadingOnlyTheTickCountMakesProgress) {
  sim::VirtualMachine vm;
  Machine& m = vm.machine();
  // A busy wait for three ticks must end on a clock that moves only when
  // the machine idles.
  uint32_t start = m.ReadTicks();
  int reads = 0;
  while (m.ReadTicks() - start < 3) ++reads;
  EXPECT_LT(reads, 1000);
  // Through the BIOS data area word as well.
  uint16_t w = m.PeekWord(FarPtr{0x40, 0x6C});
  while (uint16_t(m.PeekWord(FarPtr{0x40, 0x6C}) - w) < 2) {
  }
  SUCCEED();
}

// A descriptor taken in before an idle waits (here the end of file of a
// caller who hung up), by the idle's own safe point or by one while the
// program worked, wakes the program at once: a long wait after it would keep
// the door from seeing that its caller is gone.
TEST(MachineIdle, ADescriptorTakenInBeforeTheWaitEndsTheIdleAtOnce) {
  for (bool whileWorking : {false, true}) {
    SCOPED_TRACE(whileWorking ? "taken in while the program worked" : "taken in by the idle");
    Machine m(std::make_unique<RealClock>());
    m.Idle();  // a first idle, with nothing to take in
    int p[2];
    ASSERT_EQ(pipe(p), 0);
    bool ended = false;
    Registration watch = m.WatchFd(p[0], POLLIN, [&](short) {
      char c;
      if (read(p[0], &c, 1) == 0) ended = true;
      watch.Reset();  // as a line does once its caller is gone
    });
    close(p[1]);
    // Past the short interval in which a safe point leaves descriptors alone.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (whileWorking) {
      m.SafePoint();
      ASSERT_TRUE(ended);
    }
    const auto start = std::chrono::steady_clock::now();
    m.Idle(20 * 18);  // may wait up to twenty seconds for something to happen
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_TRUE(ended);
    EXPECT_LT(waited, std::chrono::seconds(5)) << "the idle waited on after the end of file";
    close(p[0]);
  }
}

}  // namespace
}  // namespace pc

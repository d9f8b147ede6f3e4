#include "doorkit/comm/hostservice.h"

#include <gtest/gtest.h>

#include "doorkit/comm/comport.h"
#include "doorkit/comm/comservice.h"
#include "serial_fixture.h"

namespace door {
namespace {

using pc::sim::Millis;
using pc::sim::Seconds;
using testing::SerialPc;

// Vector 79h holds this as a plain value to compare, segment included; nothing is called there.
// The same 0x6B72 comes back in CX from function C7h as a second proof.
constexpr pc::FarPtr kMark{0, 0x6B72};

// Raises 7Eh with the function number in AL and returns the registers as the handler left them.
// The buf pointer stays unset, so a block function called this way must find its data at CX:DX.
pc::Regs Service(uint8_t al, uint16_t bx = 0, uint16_t cx = 0, uint16_t dx = 0, uint16_t si = 0, uint16_t di = 0) {
  pc::Regs r;
  // AH carries a filler, so a function that leaves AX alone is recognisable: AL 0x0E has to come
  // back as 0xAB0E.
  r.ax = uint16_t(0xAB00 | al);
  r.bx = bx;
  r.cx = cx;
  r.dx = dx;
  r.si = si;
  r.di = di;
  r.ds = 0x1234;
  r.bp = 0x5678;
  pc::Intr(0x7E, r);
  return r;
}

TEST(ComService, InstalledAtUnitStartWithItsMarkAndGivenBack) {
  SerialPc pc;
  pc::Machine& m = pc.vm.machine();
  // Two different values, so that a mix-up of the vectors on restoring would show.
  pc::FarPtr before7E{0x1111, 0x2222}, before79{0x3333, 0x4444};
  m.SetVector(0x7E, before7E);
  m.SetVector(0x79, before79);
  pc.Run([&] {
    EXPECT_TRUE(ComServiceInstalled());
    EXPECT_EQ(m.GetVector(0x79), kMark);
    EXPECT_TRUE(m.HasHandlerAt(m.GetVector(0x7E)));
    // Opened only so that uninstalling has a port to close.
    ComOpen(1, 7, 32, false);
    ComUninstallService();
    EXPECT_FALSE(ComIsOpen());
    EXPECT_FALSE(ComServiceInstalled());
    EXPECT_EQ(m.GetVector(0x7E), before7E);
    EXPECT_EQ(m.GetVector(0x79), before79);
  });
  // The exit procedure found nothing more to give back.
  EXPECT_EQ(m.GetVector(0x7E), before7E);
  EXPECT_EQ(m.GetVector(0x79), before79);
}

// One continuous session: the steps build on each other, and the bytes received by the line add up
// to the end, so an inserted write shifts the later comparisons.
TEST(ComService, AnswersEveryFunctionOfItsTable) {
  SerialPc pc;
  pc.Run([&] {
    // Before any port: 14h says none; 17h the level; C7h no block yet.
    EXPECT_EQ(Service(0x14).bx, 0);
    EXPECT_EQ(Service(0x17).bx, 2);
    pc::Regs c7 = Service(0xC7);
    EXPECT_EQ(c7.cx, 0x6B72);
    EXPECT_EQ(c7.ax, 0);
    EXPECT_EQ(c7.bx, 0);
    EXPECT_EQ(Service(0x02).bx, 1);  // no port: carrier
    EXPECT_EQ(Service(0x04).bx, 0);

    // 0Dh fills an entry, 00h opens it.
    Service(0x0D, 2, 0x3F8, 4, kComUart, 1);
    EXPECT_EQ(ComPortTableEntry(2).thr, 0x3F8);
    Service(0x00, 2, 8, 32, 1);
    EXPECT_TRUE(ComIsOpen());
    EXPECT_EQ(ComGetStatus().entry, 2);
    // Read from the simulated line and not from the service's own status, so the open must have
    // reached the port.
    EXPECT_EQ(pc.line.format().bps, 19200u);
    EXPECT_EQ(Service(0x14).bx, 1);

    Service(0x06, 'A');
    std::string block = "block";
    pc::Regs w;
    w.ax = 0x0F;
    w.bx = uint16_t(block.size());
    // Here the block travels by direct pointer, and CX:DX stays zero.
    w.buf = block.data();
    pc::Intr(0x7E, w);
    // A block published at CX:DX works as well.
    char published[] = "far";
    pc::FarPtr at = pc.vm.machine().Publish(published, 3);
    Service(0x0F, 3, at.seg, at.off);
    Service(0x0C);
    EXPECT_EQ(Service(0x0B).bx, 1);
    pc.Advance(Millis(20));
    // 1 + 5 + 3 = 9 bytes, in the order of the calls; the check of the 200 held bytes skips these
    // nine.
    EXPECT_EQ(pc.line.received(), "Ablockfar");
    // The far address refers to a local array, so it is withdrawn before the array goes out of
    // scope.
    pc.vm.machine().Unpublish(at);

    pc.line.Send("xyz");
    pc.Advance(Millis(20));
    EXPECT_EQ(Service(0x04).bx, 1);
    // 18h looks ahead, counting from 0: index 1 is 'y', and 'x' is still the next byte read.
    EXPECT_EQ(Service(0x18, 1).bx, 'y');
    pc::Regs read = Service(0x05);
    EXPECT_EQ(read.bx, 'x');  // BH = 0
    EXPECT_EQ(read.ds, 0x1234);
    EXPECT_EQ(read.bp, 0x5678);
    // 'y' and 'z' are still waiting; 09h discards them, so 04h then finds nothing.
    Service(0x09);
    EXPECT_EQ(Service(0x04).bx, 0);

    EXPECT_EQ(Service(0x02).bx, 1);
    pc.line.SetCarrier(false);
    EXPECT_EQ(Service(0x02).bx, 0);
    pc.line.SetCarrier(true);
    Service(0x15);
    EXPECT_FALSE(pc.line.rts());
    Service(0x16);
    EXPECT_TRUE(pc.line.rts());

    std::string held = testing::Pattern(200);
    for (char ch : held) Service(0x06, uint8_t(ch));
    Service(0x07);
    Service(0x08);
    // At 19200 bps and ten bits a byte, 200 bytes need about 104 ms, so a simulated second is
    // plenty before 0Ah is called.
    pc.Advance(Seconds(1));
    Service(0x0A);
    EXPECT_EQ(pc.line.received().substr(9), held);

    // Unknown functions change nothing.
    for (uint8_t al : {0x0E, 0x10, 0x13, 0x19, 0x7F, 0xC6, 0xFF}) {
      pc::Regs r = Service(al, 0x1111, 0x2222, 0x3333);
      EXPECT_EQ(r.ax, 0xAB00 | al);
      EXPECT_EQ(r.bx, 0x1111);
      EXPECT_EQ(r.cx, 0x2222);
    }

    // The remote console's block, once it exists.
    SetComServiceControlBlock(pc::FarPtr{0x2345, 0x0010});
    // The same call answered zeros before; now AX holds the segment and BX the offset.
    c7 = Service(0xC7);
    EXPECT_EQ(c7.ax, 0x2345);
    EXPECT_EQ(c7.bx, 0x0010);

    Service(0x03);
    EXPECT_FALSE(pc.line.dtr());
    Service(0x01);
    EXPECT_FALSE(ComIsOpen());
    EXPECT_EQ(Service(0x14).bx, 0);
  });
}

TEST(ComService, RunsWithInterruptsEnabled) {
  SerialPc pc;
  pc.Run([&] {
    ComOpen(1, 7, 32, false);
    pc.line.Send("k");
    pc.Advance(Millis(10));
    pc.line.Send("m");
    // A caller that raised 7Eh with interrupts off still gets input moved.
    pc::DisableInterrupts();
    // No time has passed since 'm' was sent, so the read must return the older 'k'.
    pc::Regs r;
    r.ax = 0x05;
    pc::Intr(0x7E, r);
    // The handler's enabling outlasts the return to a caller that had interrupts off.
    EXPECT_TRUE(pc.vm.machine().InterruptsEnabled());
    EXPECT_EQ(r.bl(), 'k');
  });
}

// A host BBS's resident service: answers through 7Eh, marked on 79h.
struct HostService {
  // The handler captures this, so the object must stay where it was built for as long as the hook
  // stands.
  explicit HostService(pc::Machine& m) : hook(m, 0x7E, [this](pc::Regs& r) { Handle(r); }) { m.SetVector(0x79, kMark); }
  void Handle(pc::Regs& r) {
    // Recorded before the dispatch, so functions without a case show up too and a test can compare
    // the exact sequence of calls.
    calls.push_back(r.al());
    switch (r.al()) {
      case 0x02:
        r.bx = carrier;
        break;
      case 0x04:
        r.bx = ready;
        break;
      case 0x05:
        // Answers whatever `ready` says, which lets a test show that the client reads without
        // asking first.
        r.bx = 'h';
        break;
      case 0x06:
        written.push_back(char(r.bl()));
        break;
      case 0x0D:
        entries.push_back({r.bx, r.cx, r.dx, r.si, r.di});
        break;
      case 0x0F:
        // Takes the block from buf only; CX:DX is ignored.
        written.append(static_cast<const char*>(r.buf), r.bx);
        break;
      case 0xC7:
        r.cx = answerCx;
        r.ax = block.seg;
        r.bx = block.off;
        break;
      default:
        break;
    }
  }
  pc::VectorHook hook;
  std::vector<uint8_t> calls;
  std::string written;
  std::vector<std::vector<uint16_t>> entries;
  uint8_t carrier = 1, ready = 1;
  uint16_t answerCx = 0x6B72;
  pc::FarPtr block{0x3000, 0x0040};
};

TEST(HostClient, FindsTheHostsServiceByItsMark) {
  SerialPc none;
  none.RunBare([] {
    HostClientStart();
    EXPECT_FALSE(HostServicePresent());
    HostSetPortEntry(1, 0x3F8, 4, 0, 1);  // nothing to send it to
    EXPECT_TRUE(HostGetInfoBlock().IsNull());
  });
  SerialPc pc;
  // Any other value of 79h is no mark.
  pc.vm.machine().SetVector(0x79, pc::FarPtr{0x0001, 0x6B72});
  // The offset equals the mark's, but the segment is 1 instead of 0, so the whole far pointer has
  // to be compared.
  pc.RunBare([] {
    HostClientStart();
    EXPECT_FALSE(HostServicePresent());
  });
}

TEST(HostClient, OperationsGoToTheHostAndNotOpenAnswersStandIn) {
  SerialPc pc;
  HostService host(pc.vm.machine());
  pc.RunBare([&] {
    HostClientStart();
    ASSERT_TRUE(HostServicePresent());
    EXPECT_FALSE(HostIoOpen());

    // Not open: stand-in answers, or nothing; reading and writing go anyway.
    host.carrier = 0;
    host.ready = 1;
    EXPECT_TRUE(HostCarrier());
    EXPECT_FALSE(HostCharReady());
    HostPurgeInput();
    HostDrainOutput();
    EXPECT_TRUE(host.calls.empty());
    EXPECT_EQ(HostReadChar(), 'h');
    HostWriteChar('w');
    HostWriteBlock(3, reinterpret_cast<const uint8_t*>("blk"));
    EXPECT_EQ(host.calls, (std::vector<uint8_t>{0x05, 0x06, 0x0F}));

    // Only the call list is cleared; `written` keeps its text, hence "wblk" further down.
    host.calls.clear();
    SetHostIoOpen(true);
    EXPECT_FALSE(HostCarrier());
    EXPECT_TRUE(HostCharReady());
    HostPurgeInput();
    HostDrainOutput();
    HostSetPortEntry(3, 0x3E8, 4, 0, 3);
    EXPECT_EQ(host.calls, (std::vector<uint8_t>{0x02, 0x04, 0x09, 0x0C, 0x0D}));
    EXPECT_EQ(host.written, "wblk");
    ASSERT_EQ(host.entries.size(), 1u);
    EXPECT_EQ(host.entries[0], (std::vector<uint16_t>{3, 0x3E8, 4, 0, 3}));
  });
  // At exit the client only marks itself closed.
  EXPECT_FALSE(HostIoOpen());
}

// Vector 79h is right in all three cases, so the host is found each time. What differs is the C7h
// answer: correct, CX one too low, and a null address; the last two must give a null pointer.
TEST(HostClient, InfoBlockOnlyWithTheMarkAnswerAndAnAddress) {
  struct Case {
    uint16_t cx;
    pc::FarPtr block;
    pc::FarPtr want;
  };
  for (Case c :
       {Case{0x6B72, {0x3000, 0x40}, {0x3000, 0x40}}, Case{0x6B71, {0x3000, 0x40}, {}}, Case{0x6B72, {0, 0}, {}}}) {
    SerialPc pc;
    HostService host(pc.vm.machine());
    host.answerCx = c.cx;
    host.block = c.block;
    pc.RunBare([&] {
      HostClientStart();
      EXPECT_EQ(HostGetInfoBlock(), c.want);
    });
  }
}

// The client must look for the mark before the serial unit starts, because that unit puts the same
// mark on 79h for its own service.
TEST(HostClient, UnderTheHostTheGameGivesItsOwnServiceBack) {
  SerialPc pc;
  HostService host(pc.vm.machine());
  pc::FarPtr hostVector = pc.vm.machine().GetVector(0x7E);
  pc.RunBare([&] {
    HostClientStart();  // before the serial unit, as at program start
    ComStartUnit();
    ASSERT_TRUE(HostServicePresent());
    EXPECT_NE(pc.vm.machine().GetVector(0x7E), hostVector);
    ComUninstallService();
    EXPECT_EQ(pc.vm.machine().GetVector(0x7E), hostVector);
    EXPECT_EQ(pc.vm.machine().GetVector(0x79), kMark);
    // With the game's service gone, 7Eh leads to the host again and the write must arrive there.
    SetHostIoOpen(true);
    HostWriteChar('z');
    EXPECT_EQ(host.written, "z");
  });
}

}  // namespace
}  // namespace door

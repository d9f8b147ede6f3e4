// The FOSSIL driver on 14h over a UART and a scripted caller.
#include "pc/drivers/fossil.h"

#include <gtest/gtest.h>

#include <string>

#include "pc/sim/virtual_machine.h"

namespace pc::drivers {
namespace {

using sim::Millis;
using sim::Seconds;

struct FossilFixture : ::testing::Test {
  sim::VirtualMachine vm;
  Machine& m = vm.machine();
  sim::ScriptedLine& line = vm.AttachScriptedLine(1);
  // Read while the fixture is constructed, before SetUp installs the driver, so it is the vector
  // from before the driver. IRQ 4 arrives at interrupt 8 + 4 = 0Ch.
  FarPtr irq4Before = m.GetVector(0x0C);

  void SetUp() override { vm.InstallInt14(Int14Kind::kFossil); }

  Regs Call(uint8_t fn, uint8_t al = 0, uint16_t dx = 0) {
    // DX counts ports from 0, so the default means COM1, where the scripted line is attached.
    Regs r;
    r.ax = uint16_t(fn << 8 | al);
    r.dx = dx;
    m.Intr(0x14, r);
    return r;
  }
  uint16_t Status() { return Call(0x03).ax; }
};

TEST_F(FossilFixture, InitialiseAnswersTheSignature) {
  Regs r = Call(0x04);
  EXPECT_EQ(r.ax, 0x1954);
  EXPECT_EQ(r.bh(), 5);
  EXPECT_EQ(r.bl(), 0x1B);
  EXPECT_TRUE(line.dtr()) << "initialising raises DTR";
  EXPECT_NE(m.GetVector(0x0C), irq4Before) << "the driver took IRQ 4";
  EXPECT_EQ(Call(0x04, 0, 0x00FF).ax, 0x1954) << "DX = FFh: no port, signature only";
  // AX comes back exactly as it was sent, 04h in AH and 0 in AL, which is how a caller sees that
  // no driver took the call.
  EXPECT_EQ(Call(0x04, 0, 1).ax, 0x0400) << "no UART for port 1: nothing answers";
  Call(0x05);
  EXPECT_TRUE(line.dtr()) << "de-initialising leaves DTR";
  EXPECT_EQ(m.GetVector(0x0C), irq4Before);
  Call(0x04);
  Call(0x06, 0);
  EXPECT_FALSE(line.dtr());
}

TEST(FossilAbsent, NoneLeavesInterrupt14Unanswered) {
  sim::VirtualMachine vm;
  vm.AttachScriptedLine(1);
  vm.InstallInt14(Int14Kind::kNone);
  Regs r;
  r.ax = 0x0400;
  vm.machine().Intr(0x14, r);
  EXPECT_EQ(r.ax, 0x0400);
}

TEST_F(FossilFixture, StatusFollowsBuffersAndCarrier) {
  Call(0x04);
  Call(0x00, 0xA3);  // 2400 8N1
  EXPECT_EQ(line.format().bps, 2400u);
  uint16_t st = Status();
  // 2000h is room in the output buffer, 4000h is output empty and 0100h is input waiting, so 6000h
  // under this mask is an idle port.
  EXPECT_EQ(st & 0x6100, 0x6000) << "room, output empty, no data";
  EXPECT_EQ(st & 0x0088, 0x0088) << "DCD, and bit 3 always set";
  Call(0x01, 'A');
  EXPECT_EQ(Status() & 0x4000, 0) << "A still on its way";
  // One character of ten bits takes about 4.2 ms at 2400 bps.
  vm.Advance(Millis(10));
  EXPECT_EQ(Status() & 0x4000, 0x4000);
  EXPECT_EQ(line.received(), "A");
  line.Send("hi");
  vm.Advance(Millis(50));  // two characters, then the FIFO's time-out
  EXPECT_EQ(Status() & 0x0100, 0x0100);
  line.SetCarrier(false);
  EXPECT_EQ(Status() & 0x0080, 0);
}

TEST_F(FossilFixture, PeekDoesNotTake) {
  Call(0x04);
  EXPECT_EQ(Call(0x0C).ax, 0xFFFF);
  line.Send("hi");
  vm.Advance(Millis(20));
  EXPECT_EQ(Call(0x0C).ax, 'h');
  EXPECT_EQ(Call(0x0C).ax, 'h');
  EXPECT_EQ(Call(0x02).ax, 'h');
  EXPECT_EQ(Call(0x02).ax, 'i');
  EXPECT_EQ(Call(0x0C).ax, 0xFFFF);
}

TEST_F(FossilFixture, OutputBufferHoldsFourKilobytesAndDrains) {
  Call(0x04);
  Call(0x00, 0x23);  // 38400
  size_t taken = 0;
  std::string sent;
  // The limit lies well above what buffer and UART can hold together, so the loop should end
  // through a refusal.
  for (int i = 0; i < 6000; ++i) {
    char c = char('a' + i % 26);
    if (Call(0x0B, uint8_t(c)).ax != 1) break;
    // Recorded only once the driver has accepted it, so `sent` leaves out the refused character
    // and can be compared with what the line received.
    sent.push_back(c);
    ++taken;
  }
  EXPECT_GE(taken, 4096u);
  EXPECT_LT(taken, 4096u + 32) << "buffer plus what the UART holds";
  EXPECT_EQ(Status() & 0x2000, 0) << "no room";
  // The test never advances the clock here; the call itself has to let virtual time pass until the
  // last character has left.
  Call(0x08);  // drain: waits until all is out
  EXPECT_EQ(line.received(), sent);
  EXPECT_EQ(Status() & 0x6000, 0x6000);
}

TEST_F(FossilFixture, InputBufferWithRtsFlowControl) {
  Call(0x04);
  Call(0x00, 0x23);
  Call(0x0F, 0xF2);  // CTS/RTS
  // More than the 8192-byte buffer holds, and about 2.3 seconds of line time at 38400 bps, so only
  // flow control keeps the count read below within the buffer's size.
  line.Send(std::string(9000, 'x'));
  vm.Advance(Seconds(3));
  EXPECT_FALSE(line.rts()) << "RTS down as the buffer filled";
  size_t n = 0;
  // Function 02h waits when there is no input, so the status has to be checked before each call or
  // the last one would not return.
  while (Call(0x03).ax & 0x0100) {
    Call(0x02);
    ++n;
  }
  EXPECT_GE(n, 7168u);
  EXPECT_LE(n, 8192u);
  EXPECT_TRUE(line.rts()) << "RTS back once the buffer emptied";
  // CTS gates output.
  line.SetCts(false);
  Call(0x01, 'Q');
  vm.Advance(Millis(50));
  EXPECT_EQ(line.received(), "");
  line.SetCts(true);
  vm.Advance(Millis(5));
  EXPECT_EQ(line.received(), "Q");
}

TEST_F(FossilFixture, InputBeyondEightKilobytesIsLost) {
  Call(0x04);
  Call(0x00, 0x23);
  std::string data;
  // A period of 251 does not divide the buffer size, so bytes lost from the front or shifted would
  // show up in the comparison.
  for (int i = 0; i < 8300; ++i) data.push_back(char(i % 251));
  line.Send(data);
  vm.Advance(Seconds(3));
  uint8_t buf[9000];
  // The registers are filled by hand because Call passes neither a count nor a buffer.
  Regs r;
  r.ax = 0x1800;
  r.cx = sizeof buf;
  r.buf2 = buf;
  m.Intr(0x14, r);
  // No flow control was switched on, so all 8300 bytes arrive. The first 8192 are kept and the
  // last 108 dropped; older input is not overwritten.
  ASSERT_EQ(r.ax, 8192);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), 8192), data.substr(0, 8192));
}

TEST_F(FossilFixture, WaitingReceiveEndsWhenCarrierDrops) {
  Call(0x04);
  // Scheduled before the call, because function 02h does not return while the buffer is empty and
  // carrier is up.
  vm.At(vm.clock().Now() + Millis(100), [&] { line.SetCarrier(false); });
  EXPECT_EQ(Call(0x02).ah() & 0x80, 0x80);
}

}  // namespace
}  // namespace pc::drivers

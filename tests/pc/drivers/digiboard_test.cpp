// The Digiboard driver on 14h: the calls a door makes, over a UART and a
// scripted caller.
#include "pc/drivers/digiboard.h"

#include <gtest/gtest.h>

#include <string>

#include "pc/sim/virtual_machine.h"

namespace pc::drivers {
namespace {

using sim::Millis;

struct DigiFixture : ::testing::Test {
  // `vm` must stay the first member, since `m` and `line` are initialised from it in the order of
  // declaration.
  sim::VirtualMachine vm;
  Machine& m = vm.machine();
  sim::ScriptedLine& line = vm.AttachScriptedLine(2);

  void SetUp() override { vm.InstallInt14(Int14Kind::kDigiboard); }

  // Port 1 is COM2.
  Regs Call(uint8_t fn, uint8_t al = 0, uint16_t bx = 0, uint16_t cx = 0, void* buf = nullptr) {
    // The function goes in AH and its argument in AL. The registers come back by value, so a test
    // can read any result from one call.
    Regs r;
    r.ax = uint16_t(fn << 8 | al);
    r.bx = bx;
    r.cx = cx;
    r.dx = 1;
    r.buf = buf;
    m.Intr(0x14, r);
    return r;
  }
  // Opening as a door does, with hardware flow control, at rate code `rate`.
  void Open(uint8_t rate) {
    Call(0x04, 0, 0, uint16_t(0x0300 | rate));
    Call(0x20, 0);
    Call(0x13);
    Call(0x1E, 0, 0x0013);
    // BX returns the size of the input buffer. The two calls after this set RTS to fall 512 bytes
    // below that size and to rise again at 512, so the size must be asked for first.
    Regs sizes = Call(0x1B, 0);
    Call(0x1C, 2, uint16_t(sizes.bx - 0x200));
    Call(0x1C, 1, 0x200);
    Call(0x09);
  }
};

TEST_F(DigiFixture, DoorSessionBlockWriteCountsAndReads) {
  Open(9);
  EXPECT_EQ(line.format().bps, 38400u);
  EXPECT_TRUE(line.dtr());
  EXPECT_EQ(Call(0x12).ax, 4096) << "free output space";
  EXPECT_EQ(Call(0x03).al() & 0x80, 0x80) << "carrier";
  std::string block = "Hello, caller\r\n";
  EXPECT_EQ(Call(0x0E, 0, 0, uint16_t(block.size()), block.data()).ax, block.size());
  EXPECT_NE(Call(0xFD, 1).cx, 0) << "still sending";
  // Fifteen characters at 38400 bps take about 4 ms, so 20 ms is enough to empty the output.
  vm.Advance(Millis(20));
  EXPECT_EQ(Call(0xFD, 1).cx, 0);
  EXPECT_EQ(line.received(), block);

  EXPECT_EQ(Call(0xFC).ax, 0xFFFF);
  line.Send("ok");
  vm.Advance(Millis(20));
  EXPECT_EQ(Call(0x03).ah() & 0x01, 0x01);
  EXPECT_EQ(Call(0x08).al(), 'o') << "peek";
  EXPECT_EQ(Call(0xFC).al(), 'o');
  EXPECT_EQ(Call(0xFC).al(), 'k');

  // Hold stops output, resume sends it.
  Call(0x17, 0);
  Call(0x01, 'H');
  vm.Advance(Millis(20));
  EXPECT_EQ(line.received(), block);
  Call(0x17, 1);
  vm.Advance(Millis(20));
  EXPECT_EQ(line.received(), block + "H");

  Call(0x18, 0);
  EXPECT_FALSE(line.rts());
  Call(0x18, 1);
  EXPECT_TRUE(line.rts());
  Call(0x0B);
  EXPECT_FALSE(line.dtr()) << "hang-up";
}

TEST_F(DigiFixture, RateCodesAndRtsThresholds) {
  struct Case {
    uint8_t rate;
    uint32_t bps;
  };
  // Function 04h alone sets the speed on the line; the rest of the opening sequence is not needed
  // for it.
  for (Case c : {Case{2, 300}, Case{5, 2400}, Case{8, 19200}, Case{0x0A, 57600}}) {
    Call(0x04, 0, 0, uint16_t(0x0300 | c.rate));
    EXPECT_EQ(line.format().bps, c.bps) << int(c.rate);
  }
  Open(0x0A);
  // 7800 is above the high-water mark of 7680 but below the buffer's 8192, so RTS falls and yet
  // nothing is lost. At 57600 bps the characters take about 1.4 of the 2 seconds.
  line.Send(std::string(7800, 'z'));
  vm.Advance(sim::Seconds(2));
  EXPECT_FALSE(line.rts()) << "high water at 8192 - 512";
  uint8_t buf[8192];
  // Taking everything in one block brings the count below the low-water mark of 512, which raises
  // RTS again.
  Regs r = Call(0x0F, 0, 0, sizeof buf, buf);
  EXPECT_EQ(r.ax, 7800);
  EXPECT_TRUE(line.rts());
}

}  // namespace
}  // namespace pc::drivers

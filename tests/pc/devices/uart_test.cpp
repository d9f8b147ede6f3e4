// Register-level behaviour of the UART model on the virtual machine.
#include "pc/devices/uart.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pc/sim/virtual_machine.h"

namespace pc::devices {
namespace {

using namespace uart;
using sim::Millis;

constexpr uint16_t B = 0x3F8;

struct UartFixture : ::testing::Test {
  sim::VirtualMachine vm;
  Machine& m = vm.machine();

  sim::ScriptedLine* line = nullptr;
  Uart* dev = nullptr;
  void Attach(UartChip chip, bool paced = true) {
    line = &vm.AttachScriptedLine(1, chip, paced);
    // The address of the UART just attached is COM1's.
    (void)dev;
  }
  uint8_t In(uint16_t off) { return m.In(uint16_t(B + off)); }
  void Out(uint16_t off, uint8_t v) { m.Out(uint16_t(B + off), v); }
  void SetDivisor(uint16_t d) {
    Out(kLcr, 0x83);
    Out(kDll, uint8_t(d));
    Out(kDlm, uint8_t(d >> 8));
    Out(kLcr, 0x03);
  }
  // Character time at divisor d, 8N1: 10 bits of 16 * d UART clocks.
  static uint64_t CharUnits(uint16_t d) { return 10ull * 16 * d * kPitHz / 1843200; }

  // An IRQ 4 handler that records the IIR causes it finds, looping until
  // none is left, and reads what clears each.
  std::vector<uint8_t> causes;
  std::string got;
  VectorHook isr;
  void InstallIsr() {
    isr = VectorHook(m, 0x0C, [this](Regs&) {
      for (;;) {
        uint8_t iir = In(kIir);
        if (iir & kIirNone) break;
        causes.push_back(iir & 0x0F);
        switch (iir & 0x0E) {
          case kIirLsr:
            In(kLsr);
            break;
          case kIirRx:
          case kIirTimeout:
            while (In(kLsr) & kLsrDr) got.push_back(char(In(kRbr)));
            break;
          case kIirThre:
            break;  // reading the IIR cleared it
          default:
            In(kMsr);
            break;
        }
      }
      m.Out(0x20, 0x64);
    });
    m.Out(0x21, uint8_t(m.In(0x21) & ~0x10));
  }
};

TEST_F(UartFixture, DivisorLatchBehindDlabAndLineFormat) {
  Attach(UartChip::k16550A);
  Out(kIer, 0x05);
  Out(kLcr, 0x80 | 0x1B);  // DLAB, 8 bits, even parity, 1 stop
  Out(kDll, 0x30);
  Out(kDlm, 0x00);
  EXPECT_EQ(In(kDll), 0x30);
  EXPECT_EQ(In(kDlm), 0x00);
  Out(kLcr, 0x1B);
  EXPECT_EQ(In(kIer), 0x05) << "IER untouched by the latch writes";
  EXPECT_EQ(In(kLcr), 0x1B);
  EXPECT_EQ(line->format().bps, 2400u);
  EXPECT_EQ(line->format().parity, 'E');
  SetDivisor(2);
  EXPECT_EQ(line->format().bps, 57600u);
  EXPECT_EQ(line->format().parity, 'N');
  Out(kLcr, 0x83);
  EXPECT_EQ(In(kDll), 2);
  Out(kLcr, 0x03);
  // The scratch register holds a byte on the 16450 and later, not on the 8250.
  Out(kScr, 0x5A);
  EXPECT_EQ(In(kScr), 0x5A);
}

TEST_F(UartFixture, IirReportsCausesInPriorityOrder) {
  Attach(UartChip::k16450);
  SetDivisor(12);
  // Two bytes without reading: an overrun and data ready; the THR is empty;
  // carrier changes.
  line->Send("ab");
  vm.Advance(3 * CharUnits(12));
  line->SetCarrier(false);
  Out(kIer, 0x0F);
  EXPECT_EQ(In(kIir), kIirLsr);
  EXPECT_EQ(In(kLsr) & (kLsrOe | kLsrDr), kLsrOe | kLsrDr);
  EXPECT_EQ(In(kIir), kIirRx);
  EXPECT_EQ(In(kRbr), 'b') << "without FIFO the new byte replaces the unread one";
  EXPECT_EQ(In(kIir), kIirThre);
  EXPECT_EQ(In(kIir), kIirMsr) << "reading the IIR cleared the THR empty cause";
  EXPECT_EQ(In(kMsr) & (kMsrDdcd | kMsrDcd), kMsrDdcd);
  EXPECT_EQ(In(kIir), kIirNone);
  EXPECT_EQ(In(kLsr) & kLsrOe, 0) << "reading LSR cleared OE";
}

TEST_F(UartFixture, ThrEmptyInterruptAfterSendingAndOnIerWrite) {
  Attach(UartChip::k16450);
  InstallIsr();
  SetDivisor(48);  // 2400 bps
  Out(kMcr, kMcrDtr | kMcrRts | kMcrOut2);
  Out(kIer, kIerThre);
  ASSERT_EQ(causes, std::vector<uint8_t>{kIirThre}) << "enabling it with the THR empty interrupts at once";
  causes.clear();
  Out(kThr, 'x');
  // The THR moves to the shift register right away and is empty again.
  m.In(0x80);
  EXPECT_EQ(causes, std::vector<uint8_t>{kIirThre});
  EXPECT_EQ(In(kLsr) & (kLsrThre | kLsrTemt), kLsrThre) << "still shifting out";
  Out(kThr, 'y');
  causes.clear();
  vm.Advance(CharUnits(48) + 10);
  EXPECT_EQ(line->received(), "x");
  EXPECT_EQ(causes, std::vector<uint8_t>{kIirThre}) << "y moved on once x was out";
  vm.Advance(CharUnits(48) + 10);
  EXPECT_EQ(line->received(), "xy");
  EXPECT_EQ(In(kLsr) & (kLsrThre | kLsrTemt), kLsrThre | kLsrTemt);
  EXPECT_EQ(line->receivedAt()[1] - line->receivedAt()[0], CharUnits(48)) << "10 bit times a byte";
  causes.clear();
  Out(kIer, kIerThre);  // re-armed by the IER write
  EXPECT_EQ(causes, std::vector<uint8_t>{kIirThre});
}

// A THR write clears a pending THR empty cause: INTR falls even when the
// byte moves on to the shift register at once and the cause is back, so
// the edge-triggered controller sees a new request.
TEST(UartIrq, ThrWriteMakesAPendingThrEmptyCauseInterruptAgain) {
  for (UartChip chip : {UartChip::k16450, UartChip::k16550A}) {
    SCOPED_TRACE(UartChipName(chip));
    sim::VirtualMachine vm;
    Machine& m = vm.machine();
    vm.AttachScriptedLine(1, chip);
    int entries = 0;
    // Acknowledges at the controller only: the UART's cause stays pending.
    VectorHook counter(m, 0x0C, [&](Regs&) {
      ++entries;
      m.Out(0x20, 0x64);
    });
    m.Out(0x21, uint8_t(m.In(0x21) & ~0x10));
    if (chip == UartChip::k16550A) m.Out(B + kFcr, 0x07);
    m.Out(B + kMcr, kMcrOut2);
    m.Out(B + kIer, kIerThre);
    EXPECT_EQ(entries, 1);
    m.Out(B + kThr, 'x');
    EXPECT_EQ(entries, 2);
    m.Out(B + kIer, kIerThre);  // still pending: rewriting the IER gives no edge
    EXPECT_EQ(entries, 2);
  }
}

TEST_F(UartFixture, FifoProbeTriggerLevelAndTimeout) {
  Attach(UartChip::k16550A);
  InstallIsr();
  SetDivisor(12);
  Out(kFcr, 0xC9);
  EXPECT_EQ(In(kIir) & 0xC0, 0xC0) << "16550A: FIFOs on";
  Out(kMcr, kMcrOut2);
  Out(kIer, kIerRx);
  line->Send("0123456789ABCDEFGHI");  // 19 bytes
  uint64_t ct = CharUnits(12);
  vm.Advance(13 * ct + ct / 2);
  EXPECT_TRUE(causes.empty()) << "13 bytes are below the trigger of 14";
  EXPECT_EQ(In(kLsr) & kLsrDr, kLsrDr);
  vm.Advance(ct);
  ASSERT_EQ(causes, std::vector<uint8_t>{kIirRx});
  EXPECT_EQ(got, "0123456789ABCD");
  causes.clear();
  // Five more arrive; none reaches the trigger; 4 character times after the
  // last one the time-out interrupt hands them over.
  vm.Advance(5 * ct + 3 * ct);
  EXPECT_TRUE(causes.empty());
  vm.Advance(2 * ct);
  EXPECT_EQ(causes, std::vector<uint8_t>{kIirTimeout});
  EXPECT_EQ(got, "0123456789ABCDEFGHI");
  // FCR 06h: FIFOs off, IIR bits 6-7 clear.
  Out(kFcr, 0x06);
  EXPECT_EQ(In(kIir), kIirNone);
}

TEST_F(UartFixture, FifoOverrunKeepsTheFifoAndLosesTheNewByte) {
  Attach(UartChip::k16550A);
  SetDivisor(12);
  Out(kFcr, 0x07);
  line->Send("ABCDEFGHIJKLMNOPQR");  // 18 bytes into 16 places
  vm.Advance(20 * CharUnits(12));
  EXPECT_EQ(In(kLsr) & kLsrOe, kLsrOe);
  std::string s;
  while (In(kLsr) & kLsrDr) s.push_back(char(In(kRbr)));
  EXPECT_EQ(s, "ABCDEFGHIJKLMNOP");
}

TEST_F(UartFixture, ChipsWithoutFifoIgnoreTheFcr) {
  for (UartChip chip : {UartChip::k8250, UartChip::k16450}) {
    sim::VirtualMachine vm2;
    vm2.AttachScriptedLine(2, chip);
    vm2.machine().Out(0x2FA, 0xC9);
    EXPECT_EQ(vm2.machine().In(0x2FA), kIirNone) << UartChipName(chip);
    vm2.machine().Out(0x2FF, 0x5A);
    EXPECT_EQ(vm2.machine().In(0x2FF) == 0x5A, chip != UartChip::k8250) << "scratch register";
  }
}

TEST_F(UartFixture, MsrDeltasSetOnChangeAndClearedByReading) {
  Attach(UartChip::k16550A);
  EXPECT_EQ(In(kMsr), kMsrCts | kMsrDsr | kMsrDcd) << "no deltas for the state found at power-up";
  line->SetCts(false);
  line->SetRing(true);
  m.In(0x80);
  EXPECT_EQ(In(kMsr), kMsrDcts | kMsrDsr | kMsrDcd | kMsrRi);
  EXPECT_EQ(In(kMsr), kMsrDsr | kMsrDcd | kMsrRi);
  line->SetRing(false);  // trailing edge of RI
  line->SetCarrier(false);
  EXPECT_EQ(In(kMsr), kMsrTeri | kMsrDdcd | kMsrDsr);
  EXPECT_EQ(In(kMsr), kMsrDsr);
}

TEST_F(UartFixture, Out2GatesTheIrqLine) {
  Attach(UartChip::k16450);
  InstallIsr();
  Out(kIer, kIerRx);
  line->Send("z");
  vm.Advance(Millis(5));
  EXPECT_TRUE(causes.empty()) << "OUT2 off: no IRQ";
  Out(kMcr, kMcrOut2);
  EXPECT_EQ(causes, std::vector<uint8_t>{kIirRx});
  EXPECT_EQ(got, "z");
  // Loopback holds the IRQ off as well, and routes bytes and modem lines inside.
  causes.clear();
  got.clear();
  Out(kMcr, kMcrLoop | kMcrOut2 | kMcrRts);
  EXPECT_EQ(In(kMsr) & 0xF0, kMsrCts | kMsrDcd);
  EXPECT_FALSE(line->rts()) << "outputs to the line held inactive in loopback";
  Out(kThr, 'L');
  vm.Advance(2 * CharUnits(12));
  EXPECT_TRUE(causes.empty());
  EXPECT_EQ(In(kRbr), 'L');
  EXPECT_EQ(line->received(), "");
}

TEST_F(UartFixture, ModemControlReachesTheLine) {
  Attach(UartChip::k16550A);
  Out(kMcr, kMcrDtr | kMcrRts | kMcrOut2);
  EXPECT_TRUE(line->dtr());
  EXPECT_TRUE(line->rts());
  Out(kMcr, kMcrRts | kMcrOut2);
  EXPECT_FALSE(line->dtr());
  EXPECT_EQ(line->dtrDrops(), 1);
}

TEST_F(UartFixture, UnpacedLineMovesBytesAtOnceWithoutOverrun) {
  Attach(UartChip::k16550A, /*paced=*/false);
  SetDivisor(768);  // 150 bps: would take seconds on a paced wire
  Out(kFcr, 0x07);
  std::string big(40, 'q');
  for (int i = 0; i < 16; ++i) Out(kThr, 'a');
  m.In(0x80);
  EXPECT_EQ(line->received().size(), 16u);
  line->Send(big);
  m.In(0x80);
  std::string s;
  while (In(kLsr) & kLsrDr) s.push_back(char(In(kRbr)));
  EXPECT_EQ(s, big);
  EXPECT_EQ(In(kLsr) & kLsrOe, 0);
  // A line that cannot take more keeps the byte in the transmitter.
  line->SetAccepting(false);
  Out(kThr, 'b');
  m.In(0x80);
  EXPECT_EQ(In(kLsr) & kLsrTemt, 0);
  line->SetAccepting(true);
  m.In(0x80);
  EXPECT_EQ(line->received().back(), 'b');
}

}  // namespace
}  // namespace pc::devices

/*
 * Checks the UART driver of the comm unit at register level, against a simulated PC whose spies
 * record port writes. The tests follow a port's life: its table entry, the writes that open it,
 * the interrupts that move bytes, and what closing gives back. Driver calls run inside `pc.Run`,
 * while the fixture's line plays the caller and `Advance` lets simulated time pass so that
 * interrupts can occur. Expected values often depend on the chip (16550A with a FIFO, 16450
 * without) or on the door profile, so many tests loop over both.
 */
#include <gtest/gtest.h>

#include "doorkit/comm/comport.h"
#include "doorkit/comm/comservice.h"
#include "serial_fixture.h"

namespace door {
namespace {

using pc::devices::UartChip;
using pc::sim::Millis;
using pc::sim::Seconds;
using pc::sim::Ticks;
using testing::PortWrite;
using testing::ProfileGuard;
using testing::SerialPc;

constexpr uint16_t kCom1 = 0x3F8;

// Bytes the caller sent that the driver has read so far.
std::string ReadAll() {
  // Stops at the first moment nothing is ready, so callers advance the clock first; a byte still
  // on the wire would not be in the result.
  std::string got;
  while (ComCharReady()) got.push_back(char(ComReadChar()));
  return got;
}

TEST(ComPortTable, BuiltInEntriesAndSetPortEntry) {
  SerialPc pc;
  pc.Run([] {
    // Entries 5 to 8 repeat the addresses and IRQs of entries 3 and 4, so the table has eight
    // entries but only four distinct ports.
    const uint16_t bases[8] = {0x3F8, 0x2F8, 0x3E8, 0x2E8, 0x3E8, 0x2E8, 0x3E8, 0x2E8};
    const uint16_t irqs[8] = {4, 3, 4, 3, 4, 3, 4, 3};
    for (int i = 1; i <= 8; ++i) {
      ComPortEntry e = ComPortTableEntry(i);
      EXPECT_EQ(e.kind, kComUart);
      EXPECT_EQ(e.int14Port, i);
      EXPECT_EQ(e.thr, bases[i - 1]);
      EXPECT_EQ(e.irq, irqs[i - 1]);
    }
    ComSetPortEntry(3, 0x2A0, 5, kComFossil, 7);
    ComPortEntry e = ComPortTableEntry(3);
    EXPECT_EQ(e.kind, kComFossil);
    EXPECT_EQ(e.int14Port, 7);
    EXPECT_EQ(e.irq, 5);
    // All registers follow from the one base address. THR and DLL share offset 0, because the
    // UART's divisor latch bit selects which of them an access reaches.
    const uint16_t regs[] = {e.thr, e.dll, e.ier, e.iir, e.lcr, e.mcr, e.lsr, e.msr};
    const uint16_t want[] = {0x2A0, 0x2A0, 0x2A1, 0x2A2, 0x2A3, 0x2A4, 0x2A5, 0x2A6};
    for (size_t i = 0; i < 8; ++i) EXPECT_EQ(regs[i], want[i]) << i;
    // Entries outside 1..8 are no ports.
    ComSetPortEntry(0, 0x100, 1, 0, 0);
    ComSetPortEntry(9, 0x100, 1, 0, 0);
    EXPECT_EQ(ComPortTableEntry(0).thr, 0);
    EXPECT_EQ(ComPortTableEntry(9).thr, 0);
  });
}

// The limit lies between 15 and 20 in these cases: 15 is kept, 20 becomes 4 under the standard
// profile and stays 20 under the puzzle profile.
TEST(ComPortTable, IrqAboveFifteenIsStoredAsFourExceptInThePuzzleEdition) {
  struct Case {
    bool puzzle;
    uint16_t irq, stored;
  };
  for (Case c : {Case{false, 20, 4}, Case{false, 15, 15}, Case{true, 20, 20}}) {
    // Declared before the PC, so the profile is in force while the PC is built and until after it
    // is destroyed.
    ProfileGuard profile(c.puzzle ? PuzzleDoorProfile() : StandardDoorProfile());
    SerialPc pc;
    pc.Run([&] {
      ComSetPortEntry(2, 0x2F8, c.irq, 0, 2);
      EXPECT_EQ(ComPortTableEntry(2).irq, c.stored) << c.irq;
    });
  }
}

TEST(ComOpenUart, ProgramsTheUartInOrder) {
  struct Case {
    uint8_t speed;
    uint16_t buffering;
    bool flow;
    uint8_t dlm, dll, ier;
    uint32_t bps;
  };
  // The divisor is 115200 / bps, split into high and low byte: 0x0003 gives 38400, 0x0300 (768)
  // gives 150 and 0x0417 (1047) gives 110. In `ier`, bit 0 enables received data, bit 1 THR empty
  // and bit 3 modem status. Flow control adds bit 3 (0x0B) only when output is buffered; with
  // buffering 0 the value is 0x01 either way.
  const Case cases[] = {
      {12, 32, false, 0x00, 0x03, 0x03, 38400},                                         // 14400 runs at 38400
      {14, 32, true, 0x00, 0x02, 0x0B, 57600},  {7, 0, false, 0x00, 0x0C, 0x01, 9600},  // -o: received data only
      {7, 0, true, 0x00, 0x0C, 0x01, 9600},     {1, 32, false, 0x03, 0x00, 0x03, 150},
      {0, 32, false, 0x04, 0x17, 0x03, 110},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.speed));
    SerialPc pc;
    pc.Run([&] {
      ComOpen(1, c.speed, c.buffering, c.flow);
      // Order matters here. Writing 0x80 to LCR turns offsets 0 and 1 into the divisor latches,
      // and 0x03 turns them back; without that second write the later IER values would land in the
      // divisor. Interrupts are enabled last, once the line and the FIFO are set up.
      const std::vector<PortWrite> want = {
          {kCom1 + 3, 0x80}, {kCom1 + 1, c.dlm}, {kCom1, c.dll}, {kCom1 + 3, 0x03},  // divisor, 8N1
          {kCom1 + 2, 0xC9},                                                         // FIFO probe
          {kCom1 + 1, 0x00}, {kCom1 + 4, 0x0B},                                      // DTR, RTS, OUT2
          {kCom1 + 2, 0xC9}, {kCom1 + 1, c.ier},
      };
      // Compares the whole list, so an additional or reordered register write fails as well.
      EXPECT_EQ(pc.uartSpy->writes, want);
      EXPECT_EQ(pc.line.format().bps, c.bps);
      EXPECT_TRUE(pc.line.dtr());
      EXPECT_TRUE(pc.line.rts());
      EXPECT_TRUE(ComGetStatus().fifo);
      EXPECT_EQ(ComDriverKind(), kComUart);
      EXPECT_TRUE(ComIsOpen());
    });
  }
}

TEST(ComOpenUart, EntryZeroDoesNothing) {
  SerialPc pc;
  pc.Run([&] {
    ComOpen(0, 7, 32, false);
    EXPECT_FALSE(ComIsOpen());
    EXPECT_EQ(ComDriverKind(), kComNone);
    EXPECT_TRUE(pc.uartSpy->writes.empty());
    // Not open: carrier reads true, nothing is ready, the rest does nothing.
    EXPECT_TRUE(ComCarrier());
    EXPECT_FALSE(ComCharReady());
    ComWriteChar('x');
    // Must return although no port is open; a drain that waited for a transmitter would hang here.
    ComDrainOutput();
    EXPECT_TRUE(pc.uartSpy->writes.empty());
  });
}

// Where the driver hooks, masks and acknowledges an IRQ.
struct IrqCase {
  const char* what;
  bool puzzle;
  uint16_t irq;
  // IRQ 0 to 7 map to vectors 0x08 upward, IRQ 8 to 15 to 0x70 upward: IRQ 10 gives 0x70 + 2 =
  // 0x72.
  uint8_t vector;
  uint16_t maskPort;
  uint8_t maskBit;
  std::vector<PortWrite> eoi;
};

TEST(ComOpenUart, IrqVectorMaskAndEndOfInterrupt) {
  const IrqCase cases[] = {
      {"IRQ 4", false, 4, 0x0C, 0x21, 0x10, {{0x20, 0x64}}},
      {"IRQ 3", false, 3, 0x0B, 0x21, 0x08, {{0x20, 0x63}}},
      {"IRQ 10", false, 10, 0x72, 0xA1, 0x04, {{0xA0, 0x62}, {0x20, 0x62}}},
      {"IRQ 15", false, 15, 0x77, 0xA1, 0x80, {{0xA0, 0x67}, {0x20, 0x62}}},
      {"puzzle IRQ 4", true, 4, 0x0C, 0x21, 0x10, {{0x20, 0x20}}},
  };
  for (const IrqCase& c : cases) {
    SCOPED_TRACE(c.what);
    ProfileGuard profile(c.puzzle ? PuzzleDoorProfile() : StandardDoorProfile());
    SerialPc pc(1, UartChip::k16550A, {kCom1, c.irq});
    pc::Machine& m = pc.vm.machine();
    pc::FarPtr vectorBefore = m.GetVector(c.vector);
    uint8_t masterBefore = pc.In(0x21), slaveBefore = pc.In(0xA1);
    ASSERT_TRUE(pc.In(c.maskPort) & c.maskBit);  // masked until the driver opens
    pc.Run([&] {
      // The simulated UART is wired to `c.irq`, so entry 1 must name the same line before the
      // open, or the driver would hook the wrong vector.
      ComSetPortEntry(1, kCom1, c.irq, kComUart, 1);
      ComOpen(1, 7, 32, false);
      EXPECT_NE(m.GetVector(c.vector), vectorBefore);
      EXPECT_EQ(ComGetStatus().vector, c.vector);
      EXPECT_FALSE(pc.In(c.maskPort) & c.maskBit);
      EXPECT_FALSE(ComGetStatus().irqWasEnabled);

      // One byte from the caller: one interrupt, acknowledged as the line needs.
      pc.masterSpy->writes.clear();
      pc.slaveSpy->writes.clear();
      pc.line.Send("Q");
      pc.Advance(Millis(20));
      // The two controllers are recorded separately; slave writes go first to match the layout of
      // `eoi`.
      std::vector<PortWrite> eoi = pc.slaveSpy->Writes(0xA0);
      for (const auto& w : pc.masterSpy->Writes(0x20)) eoi.push_back(w);
      EXPECT_EQ(eoi, c.eoi);
      // A line left in service would block further interrupts of the same or lower priority.
      EXPECT_EQ(pc.vm.pic().inService(), 0);
      EXPECT_EQ(ReadAll(), "Q");

      ComClose();
      EXPECT_EQ(m.GetVector(c.vector), vectorBefore);
      EXPECT_EQ(pc.In(0x21), masterBefore);
      EXPECT_EQ(pc.In(0xA1), slaveBefore);
    });
  }
}

TEST(ComCloseUart, MaskBitClearBeforeOpenStaysClearExceptInThePuzzleEdition) {
  for (bool puzzle : {false, true}) {
    SCOPED_TRACE(puzzle ? "puzzle" : "standard");
    ProfileGuard profile(puzzle ? PuzzleDoorProfile() : StandardDoorProfile());
    SerialPc pc;
    // Clears the mask bit before the open, as if something else were already using IRQ 4.
    pc.vm.machine().Out(0x21, uint8_t(pc.In(0x21) & ~0x10));  // IRQ 4 already enabled
    pc.Run([&] {
      ComOpen(1, 7, 32, false);
      EXPECT_TRUE(ComGetStatus().irqWasEnabled);
      ComClose();
      // The standard profile restores the state found at open, so the bit stays clear; the puzzle
      // profile masks the line regardless.
      EXPECT_EQ(bool(pc.In(0x21) & 0x10), puzzle);
    });
  }
}

TEST(ComCloseUart, FifoOffOnlyWithAFifoAndDtrStaysRaised) {
  for (UartChip chip : {UartChip::k16550A, UartChip::k16450}) {
    bool fifo = chip == UartChip::k16550A;
    SCOPED_TRACE(fifo ? "16550A" : "16450");
    SerialPc pc(1, chip);
    pc.Run([&] {
      ComOpen(1, 7, 32, false);
      EXPECT_EQ(ComGetStatus().fifo, fifo);
      ComWriteBlock(5, reinterpret_cast<const uint8_t*>("HELLO"));
      // Forgets the writes of open and output, leaving only those made by the close.
      pc.uartSpy->writes.clear();
      ComClose();
      std::vector<PortWrite> want;
      // 0x06 resets both FIFOs and, with bit 0 clear, turns them off. Bytes still in the transmit
      // FIFO would vanish, so the drain has to come first.
      if (fifo) want.push_back({kCom1 + 2, 0x06});
      want.push_back({kCom1 + 1, 0x00});
      std::vector<PortWrite> got;
      for (const auto& w : pc.uartSpy->writes)
        if (w.port != kCom1) got.push_back(w);  // drain may still write THR
      EXPECT_EQ(got, want);
      // Nothing queued is lost when the FIFO goes off.
      pc.Advance(Millis(50));
      EXPECT_EQ(pc.line.received(), "HELLO");
      EXPECT_TRUE(pc.line.dtr());
      EXPECT_EQ(pc.line.dtrDrops(), 0);
      EXPECT_FALSE(ComIsOpen());
      EXPECT_EQ(ComDriverKind(), kComNone);
      EXPECT_FALSE(ComGetStatus().fifo);
    });
  }
}

TEST(ComUartHandlers, FifoMovesFourteenBytesPerInterruptSingleByteOne) {
  for (UartChip chip : {UartChip::k16550A, UartChip::k16450}) {
    bool fifo = chip == UartChip::k16550A;
    SCOPED_TRACE(fifo ? "16550A" : "16450");
    SerialPc pc(1, chip);
    pc.Run([&] {
      ComOpen(1, 14, 32, false);
      pc.TraceIrq(0x0C);
      std::string sent = testing::Pattern(140);
      pc.line.Send(sent);
      pc.Advance(Seconds(1));
      auto [mostIn, interruptsIn] = pc.PerInterrupt(kCom1, false);
      EXPECT_EQ(mostIn, fifo ? 14u : 1u);
      // 140 is a multiple of the 14-byte trigger level, so the FIFO case needs exactly 10
      // interrupts and leaves no remainder waiting for a time-out.
      EXPECT_EQ(interruptsIn, fifo ? 10u : 140u);
      EXPECT_EQ(ReadAll(), sent);

      // Drops the accesses logged for input, so the counts below cover output only.
      pc.log.clear();
      std::string out = testing::Pattern(300, 7);
      ComWriteBlock(uint16_t(out.size()), reinterpret_cast<const uint8_t*>(out.data()));
      pc.Advance(Seconds(1));
      EXPECT_EQ(pc.line.received(), out);
      auto [mostOut, interruptsOut] = pc.PerInterrupt(kCom1, true);
      EXPECT_EQ(mostOut, fifo ? 14u : 1u);
      // Lower bounds, leaving room for bytes written outside interrupts: 300 / 14 is 21 in integer
      // division, so at least 20 with a FIFO.
      EXPECT_GE(interruptsOut, fifo ? 300u / 14 - 1 : 250u);
      pc.irqTrace.Reset();
    });
  }
}

// A caller typing from the start: bytes wait in the UART while the port
// opens, and both the received-data cause and the THR empty cause that
// enabling the interrupts raises are pending on the first interrupt.
TEST(ComUartHandlers, BytesArrivingWhileThePortOpensKeepInterruptsComing) {
  for (UartChip chip : {UartChip::k16550A, UartChip::k16450}) {
    bool fifo = chip == UartChip::k16550A;
    SCOPED_TRACE(fifo ? "16550A" : "16450");
    SerialPc pc(1, chip);
    std::string sent = testing::Pattern(40);
    // Byte i is due at 30 * i ms on the simulated clock, so the first ones arrive before the
    // driver is ready.
    for (size_t i = 0; i < sent.size(); ++i) pc.line.SendAt(Millis(30 * i), sent.substr(i, 1));
    pc.Run([&] {
      ComOpen(1, 9, 32, false);
      // Counts the bytes due so far, including the one at time 0: at 100 ms, 100 / 30 + 1 = 4.
      size_t duringOpen = pc.Now() / Millis(30) + 1;
      ASSERT_GE(duringOpen, 3u);
      pc.TraceIrq(0x0C);
      pc.Advance(Millis(30 * sent.size() + 20));
      pc.irqTrace.Reset();
      // Every later byte came by its own interrupt into the ring.
      EXPECT_EQ(pc.PerInterrupt(kCom1, false), std::make_pair(size_t(1), sent.size() - duringOpen));
      EXPECT_EQ(pc.In(kCom1 + 5) & 0x01, 0) << "nothing left in the UART";
      // Without a FIFO only the last byte of the open survives. If 4 came during it, 40 - 4 + 1 =
      // 37 are waiting, and the text starts at index 3.
      EXPECT_EQ(ComGetStatus().inWaiting, fifo ? sent.size() : sent.size() - duringOpen + 1);
      // Without a FIFO the bytes of the open overwrote each other.
      std::string got = ReadAll();
      EXPECT_EQ(got, fifo ? sent : sent.substr(duringOpen - 1));
      // So a purge discards all that came.
      pc.line.Send("xyz");
      pc.Advance(Millis(20));
      ComPurgeInput();
      EXPECT_FALSE(ComCharReady());
    });
  }
}

// A caller on a socket: the line refills the FIFO as fast as it is read.
// Interrupts keep coming, each with at most a burst per direction.
TEST(ComUartHandlers, UnpacedLineKeepsInterruptsComingBurstByBurst) {
  for (UartChip chip : {UartChip::k16550A, UartChip::k16450}) {
    bool fifo = chip == UartChip::k16550A;
    SCOPED_TRACE(fifo ? "16550A" : "16450");
    SerialPc pc(1, chip, {}, /*paced=*/false);
    pc.Run([&] {
      ComOpen(1, 14, 32, false);
      pc.TraceIrq(0x0C);
      std::string sent = testing::Pattern(500);
      std::string out = testing::Pattern(500, 3);
      pc.line.Send(sent);
      ComWriteBlock(uint16_t(out.size()), reinterpret_cast<const uint8_t*>(out.data()));
      // At 57600 bps 500 bytes would take about 87 ms, so finishing within 10 ms depends on the
      // unpaced line.
      pc.Advance(Millis(10));
      EXPECT_EQ(pc.line.pending(), 0u);
      // Checked before anything is read, so the count shows what the interrupt handler alone put
      // in the ring.
      EXPECT_EQ(ComGetStatus().inWaiting, sent.size()) << "all moved by interrupts";
      EXPECT_EQ(pc.line.received(), out);
      EXPECT_EQ(pc.PerInterrupt(kCom1, false).first, fifo ? 14u : 1u);
      EXPECT_LE(pc.PerInterrupt(kCom1, true).first, fifo ? 14u : 1u);
      pc.irqTrace.Reset();
      EXPECT_EQ(ReadAll(), sent);
    });
  }
}

}  // namespace
}  // namespace door

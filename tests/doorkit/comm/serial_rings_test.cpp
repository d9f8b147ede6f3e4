#include <gtest/gtest.h>

#include "doorkit/comm/comport.h"
#include "doorkit/comm/multitasker.h"
#include "serial_fixture.h"

namespace door {
namespace {

using pc::devices::UartChip;
using pc::sim::Millis;
using pc::sim::Seconds;
using pc::sim::Ticks;
using testing::SerialPc;

constexpr uint16_t kCom1 = 0x3F8;

const uint8_t* Bytes(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

TEST(ComUnbuffered, EveryByteIsPolledOutAndNoTransmitInterruptIsEnabled) {
  for (bool flow : {false, true}) {
    SCOPED_TRACE(flow ? "-o -l" : "-o");
    SerialPc pc;
    pc.Run([&] {
      ComOpen(1, 7, 0, flow);
      pc.TraceIrq(0x0C);
      std::string out = testing::Pattern(50);
      uint64_t start = pc.Now();
      for (char c : out) {
        ComWriteChar(uint8_t(c));
        EXPECT_TRUE(ComOutputEmpty());  // nothing is ever queued
      }
      // Each byte waited for the transmitter: the writes take the wire's time.
      EXPECT_GE(pc.Now() - start, pc.uart->CharTime() * 48);
      pc.Advance(Millis(10));
      EXPECT_EQ(pc.line.received(), out);
      for (const auto& w : pc.uartSpy->Writes(kCom1 + 1)) EXPECT_EQ(w.value & 0x02, 0);
      EXPECT_EQ(pc.PerInterrupt(kCom1, true).second, 0u);  // no THR write at interrupt level
      pc.irqTrace.Reset();
    });
  }
}

TEST(ComInputRing, HoldsAtMost8191BytesAndLosesTheRest) {
  SerialPc pc(1, UartChip::k16550A, {}, true);
  pc.Run([&] {
    ComOpen(1, 14, 32, false);
    std::string sent = testing::Pattern(8200);
    pc.line.Send(sent);
    pc.Advance(Seconds(3));
    EXPECT_EQ(pc.line.pending(), 0u);
    EXPECT_EQ(ComGetStatus().inWaiting, 8191u);
    // Peeking looks ahead without taking.
    EXPECT_EQ(ComPeekChar(0), uint8_t(sent[0]));
    EXPECT_EQ(ComPeekChar(100), uint8_t(sent[100]));
    std::string got;
    while (ComCharReady()) got.push_back(char(ComReadChar()));
    EXPECT_EQ(got, sent.substr(0, 8191));
    EXPECT_TRUE(pc.line.rts());  // no flow control: RTS never moves
  });
}

// A byte below the FIFO's trigger level waits in the UART until the
// time-out; ComCharReady reports it, and a peek must see it too.
TEST(ComInputRing, PeekSeesBytesStillInTheUart) {
  SerialPc pc;
  pc.Run([&] {
    ComOpen(1, 9, 32, false);
    pc.line.Send("a");
    pc.Advance(Millis(5));
    EXPECT_EQ(ComReadChar(), 'a');
    pc.line.Send("bc");
    pc.Advance(pc.uart->CharTime() * 2 + 1);
    ASSERT_TRUE(ComCharReady());
    ASSERT_EQ(ComGetStatus().inWaiting, 0u) << "both still in the UART";
    EXPECT_EQ(ComPeekChar(1), 'c');
    EXPECT_EQ(ComPeekChar(0), 'b');
    EXPECT_EQ(ComReadChar(), 'b');
    EXPECT_EQ(ComReadChar(), 'c');
    EXPECT_FALSE(ComCharReady());
  });
}

TEST(ComInputRing, RtsDropsAtHalfFullAndRisesBelow1024Waiting) {
  SerialPc pc;
  pc.Run([&] {
    ComOpen(1, 14, 32, true);
    std::string sent = testing::Pattern(5000);
    pc.line.Send(sent.substr(0, 4094));
    pc.Advance(Seconds(2));
    EXPECT_EQ(ComGetStatus().inWaiting, 4094u);
    EXPECT_TRUE(pc.line.rts());
    pc.line.Send(sent.substr(4094));
    pc.Advance(Seconds(1));
    EXPECT_FALSE(pc.line.rts());  // dropped at 4095 waiting
    EXPECT_FALSE(ComGetStatus().rtsRaised);
    // This caller ignores RTS; everything fits anyway.
    EXPECT_EQ(ComGetStatus().inWaiting, 5000u);
    std::string got;
    while (ComGetStatus().inWaiting > 1023) {
      got.push_back(char(ComReadChar()));
      EXPECT_FALSE(pc.line.rts()) << got.size();
    }
    got.push_back(char(ComReadChar()));
    EXPECT_EQ(ComGetStatus().inWaiting, 1022u);
    EXPECT_TRUE(pc.line.rts());
    while (ComCharReady()) got.push_back(char(ComReadChar()));
    EXPECT_EQ(got, sent);
  });
}

TEST(ComInputRing, PurgeEmptiesAndRaisesRtsAgain) {
  SerialPc pc;
  pc.Run([&] {
    ComOpen(1, 14, 32, true);
    pc.line.Send(testing::Pattern(4500));
    pc.Advance(Seconds(1));
    EXPECT_FALSE(pc.line.rts());
    ComPurgeInput();
    EXPECT_TRUE(pc.line.rts());
    EXPECT_FALSE(ComCharReady());
    pc.line.Send("ok");
    pc.Advance(Millis(10));
    EXPECT_EQ(ComReadChar(), 'o');
    EXPECT_EQ(ComReadChar(), 'k');
  });
}

TEST(ComOutputRing, CtsStopsQueuedOutputAndItResumesWhenCtsReturns) {
  SerialPc pc;
  pc.Run([&] {
    ComOpen(1, 14, 32, true);
    std::string out = testing::Pattern(2000);
    ComWriteBlock(uint16_t(out.size()), Bytes(out));
    EXPECT_GT(ComGetStatus().outQueued, 1900u);  // queued, the game goes on
    pc.Advance(Millis(50));
    pc.line.SetCts(false);
    pc.Advance(Millis(10));
    size_t stopped = pc.line.received().size();
    EXPECT_LT(stopped, out.size());
    pc.Advance(Seconds(2));
    // At most what was in the UART when CTS fell still went.
    EXPECT_LE(pc.line.received().size(), stopped + 16);
    size_t held = pc.line.received().size();
    pc.Advance(Seconds(1));
    EXPECT_EQ(pc.line.received().size(), held);
    pc.line.SetCts(true);
    pc.Advance(Seconds(1));
    EXPECT_EQ(pc.line.received(), out);
    EXPECT_TRUE(ComOutputEmpty());
  });
}

TEST(ComOutputRing, DrainGivesUpAfterFiveSecondsWithoutCts) {
  SerialPc pc;
  pc.Run([&] {
    ComOpen(1, 14, 32, true);
    pc.line.SetCts(false);
    pc.Advance(Millis(10));
    // The first byte waits for CTS in ComWriteChar: give it back meanwhile.
    pc.vm.At(pc.Now() + Millis(100), [&] { pc.line.SetCts(true); });
    pc.vm.At(pc.Now() + Millis(101), [&] { pc.line.SetCts(false); });
    std::string out = testing::Pattern(500);
    ComWriteBlock(uint16_t(out.size()), Bytes(out));
    ASSERT_GT(ComGetStatus().outQueued, 400u);
    uint64_t start = pc.Now();
    ComDrainOutput();
    uint64_t waited = pc.Now() - start;
    EXPECT_GE(waited, Seconds(4));
    EXPECT_LE(waited, Seconds(5) + Ticks(2));
    EXPECT_FALSE(ComOutputEmpty());
    // Close drains once more (5 seconds again) and still gives the port back.
    ComClose();
    EXPECT_FALSE(ComIsOpen());
  });
}

TEST(ComOutputRing, FullRingWaitsAndLosesNothing) {
  // A socket-like line takes bytes as fast as the UART gives them, so the
  // transmitter often empties while the main line has interrupts off.
  for (bool flow : {false, true})
    for (bool paced : {true, false}) {
      SCOPED_TRACE(std::string(flow ? "flow" : "no flow") + (paced ? ", paced" : ", unpaced"));
      SerialPc pc(1, UartChip::k16550A, {}, paced);
      pc.Run([&] {
        ComOpen(1, 14, 32, flow);
        // Modem status changes other than CTS mark the transmitter idle while
        // the ring is full; the writer must still wait, not spin.
        for (int i = 1; i <= 20; ++i) pc.vm.At(pc.Now() + Millis(37 * i), [&pc, i] { pc.line.SetDsr(i % 2 == 0); });
        std::string out = testing::Pattern(10000, 3);
        ComWriteBlock(uint16_t(out.size()), Bytes(out));
        // Only the last 4095 can still be queued.
        EXPECT_LE(ComGetStatus().outQueued, 4095u);
        ComDrainOutput();
        pc.Advance(Millis(10));
        EXPECT_EQ(pc.line.received(), out);
      });
    }
}

TEST(ComOutputRing, HoldKeepsQueuedBytesAndResumeSendsThemInOrder) {
  SerialPc pc;
  pc.Run([&] {
    ComOpen(1, 7, 32, false);
    std::string out = testing::Pattern(300, 9);
    ComWriteBlock(uint16_t(out.size()), Bytes(out));
    ComHoldOutput();
    pc.Advance(Seconds(1));
    size_t sent = pc.line.received().size();
    EXPECT_LT(sent, 40u);  // only what the UART already had
    EXPECT_TRUE(ComOutputEmpty());
    ComResumeOutput();
    pc.Advance(Seconds(1));
    EXPECT_EQ(pc.line.received(), out);
  });
}

TEST(ComOutputRing, PurgeDropsWhatIsQueued) {
  SerialPc pc;
  pc.Run([&] {
    ComOpen(1, 7, 32, false);
    std::string out = testing::Pattern(300, 5);
    ComWriteBlock(uint16_t(out.size()), Bytes(out));
    ComPurgeOutput();
    EXPECT_TRUE(ComOutputEmpty());
    pc.Advance(Seconds(1));
    EXPECT_LT(pc.line.received().size(), 40u);
    EXPECT_EQ(pc.line.received(), out.substr(0, pc.line.received().size()));
    ComWriteBlock(3, Bytes("end"));
    pc.Advance(Millis(100));
    EXPECT_EQ(pc.line.received().substr(pc.line.received().size() - 3), "end");
  });
}

TEST(ComLineControl, CarrierRtsByHandAndDropDtr) {
  SerialPc pc;
  pc.Run([&] {
    ComOpen(1, 7, 32, false);
    EXPECT_TRUE(ComCarrier());
    pc.line.SetCarrier(false);
    EXPECT_FALSE(ComCarrier());
    pc.line.SetCarrier(true);
    ComLowerRts();
    EXPECT_FALSE(pc.line.rts());
    ComRaiseRts();
    EXPECT_TRUE(pc.line.rts());
    uint64_t start = pc.Now();
    ComDropDtr();
    EXPECT_FALSE(pc.line.dtr());
    EXPECT_EQ(pc.line.dtrDrops(), 1);
    EXPECT_GE(pc.Now() - start, Ticks(6));
    EXPECT_LE(pc.Now() - start, Ticks(7) + 1);
    ComClose();
    EXPECT_FALSE(pc.line.dtr());  // not raised again
  });
}

TEST(ComUnit, ExitGivesBackEveryVectorAndTheMaskKeepingDtr) {
  SerialPc pc;
  pc::Machine& m = pc.vm.machine();
  pc::FarPtr irqBefore = m.GetVector(0x0C), serviceBefore = m.GetVector(0x7E), markBefore = m.GetVector(0x79);
  uint8_t maskBefore = pc.In(0x21);
  int code = pc.Run([&] {
    ComOpen(1, 7, 32, true);
    ComWriteBlock(3, Bytes("bye"));
    EXPECT_NE(m.GetVector(0x0C), irqBefore);
    EXPECT_EQ(m.GetVector(0x79), (pc::FarPtr{0, 0x6B72}));
    pc::rt::Halt(1);  // a lost carrier ends the program like this
  });
  EXPECT_EQ(code, 1);
  EXPECT_EQ(m.GetVector(0x0C), irqBefore);
  EXPECT_EQ(m.GetVector(0x7E), serviceBefore);
  EXPECT_EQ(m.GetVector(0x79), markBefore);
  EXPECT_EQ(pc.In(0x21), maskBefore);
  EXPECT_TRUE(pc.line.dtr());
  EXPECT_FALSE(ComIsOpen());
  pc.Advance(Millis(10));
  EXPECT_EQ(pc.line.received(), "bye");
}

TEST(ComUnit, OpeningAgainGivesTheFirstPortBack) {
  SerialPc pc;
  pc::Machine& m = pc.vm.machine();
  pc::FarPtr irqBefore = m.GetVector(0x0C);
  uint8_t maskBefore = pc.In(0x21);
  pc.Run([&] {
    ComOpen(1, 7, 32, false);
    ComOpen(1, 8, 32, false);
    EXPECT_EQ(pc.line.format().bps, 19200u);
    ComClose();
    EXPECT_EQ(m.GetVector(0x0C), irqBefore);
    EXPECT_EQ(pc.In(0x21), maskBefore);
  });
}

}  // namespace
}  // namespace door

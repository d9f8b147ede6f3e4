// A paced line on the host's clock, where a waiting program looks at the
// UART only now and then (every 8 ms here, as its sleeps allow): the wire
// still runs at the speed of its divisor, served in pieces.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "pc/devices/pic8259.h"
#include "pc/devices/uart.h"
#include "pc/machine/machine.h"

namespace pc::devices {
namespace {

using namespace uart;

// The host's clock as the UART sees it, moved by the test.
class SteppedHostClock : public Clock {
 public:
  uint64_t Now() override { return now; }
  uint32_t Ticks() override { return uint32_t(now / kUnitsPerTick); }
  bool MidnightFlag() override { return false; }
  void ClearMidnightFlag() override {}
  DosDate Date() override { return {}; }
  DosTime Time() override { return {}; }
  bool SetDate(const DosDate&) override { return false; }
  bool SetTime(const DosTime&) override { return false; }
  uint64_t UnitsToNextTick() override { return kUnitsPerTick - now % kUnitsPerTick; }
  bool IsVirtual() const override { return false; }
  uint64_t now = 0;
};

// Takes every byte at once and keeps count; the UART paces it.
class CountingLine : public Line {
 public:
  bool Transmit(uint8_t) override {
    ++sent;
    return true;
  }
  std::optional<uint8_t> Receive() override {
    if (toSend == 0) return std::nullopt;
    --toSend;
    return uint8_t('k');
  }
  void SetDtr(bool) override {}
  void SetRts(bool) override {}
  ModemInputs Modem() override { return {}; }
  bool Paced() const override { return true; }
  size_t sent = 0;
  size_t toSend = 0;
};

TEST(UartPieces, PacedWireKeepsItsSpeedWhenServedNowAndThen) {
  constexpr uint16_t B = 0x3F8;
  struct Case {
    uint16_t divisor;
    size_t perSecond;  // 8N1: ten bits a character
  };
  for (Case c : {Case{48, 240}, Case{12, 960}, Case{3, 3840}, Case{2, 5760}}) {
    auto owned = std::make_unique<SteppedHostClock>();
    SteppedHostClock& clock = *owned;
    Machine m(std::move(owned));
    Pic8259Pair pic(m);
    CountingLine line;
    Uart uart(m, ComAddress{B, 4}, UartChip::k16550A, &line);
    m.Out(B + kLcr, 0x83);
    m.Out(B + kDll, uint8_t(c.divisor));
    m.Out(B + kDlm, 0);
    m.Out(B + kLcr, 0x03);
    m.Out(B + kFcr, 0x07);
    line.toSend = c.perSecond * 2;
    size_t received = 0;
    // One second: every 8 ms the program refills the FIFO as long as the
    // transmitter is empty, and reads what came.
    for (uint64_t step = 0; step < 125; ++step) {
      clock.now += kPitHz / 125;
      m.SafePoint();
      for (int guard = 0; guard < 1000 && (m.In(B + kLsr) & kLsrThre); ++guard)
        for (int i = 0; i < 16; ++i) m.Out(B + kThr, 'x');
      for (int guard = 0; guard < 10000 && (m.In(B + kLsr) & kLsrDr); ++guard) {
        m.In(B + kRbr);
        ++received;
      }
    }
    // Within a piece (8 ms, or 16 characters) and the FIFO of the speed.
    const size_t slack = std::max<size_t>(c.perSecond / 125, 16) + 17;
    EXPECT_NEAR(double(line.sent), double(c.perSecond), double(slack)) << "sent at divisor " << c.divisor;
    EXPECT_NEAR(double(received), double(c.perSecond), double(slack)) << "received at divisor " << c.divisor;
  }
}

}  // namespace
}  // namespace pc::devices

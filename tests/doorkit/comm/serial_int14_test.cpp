/*
 * Checks the serial unit's two int 14h back ends, FOSSIL and Digiboard, by the exact calls they
 * make and by their effect on a scripted caller. Each test maps entry 1 to a driver and port with
 * ComSetPortEntry, which has to come before ComOpen, and then runs operations inside a simulated
 * program. A hook in front of the driver records the registers of each call and passes it on, so
 * one run shows both the request and what the line did. Time is virtual: bytes arrive as the clock
 * is advanced or as the driver waits.
 */
#include <gtest/gtest.h>

#include "doorkit/comm/comport.h"
#include "serial_fixture.h"

namespace door {
namespace {

using pc::devices::UartChip;
using pc::drivers::Int14Kind;
using pc::sim::Millis;
using pc::sim::Seconds;
using pc::sim::Ticks;
using testing::Int14Call;
using testing::ProfileGuard;
using testing::SerialPc;

// Points into the string without copying. A temporary made from a literal lasts until the end of
// the full call expression, so it may be passed directly to a write.
const uint8_t* Bytes(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

// A caller on COMn behind the platform's int 14h driver of that kind, with
// the driver's calls recorded.
struct DriverPc : SerialPc {
  DriverPc(int com, Int14Kind kind) : SerialPc(com) {
    vm.InstallInt14(kind);
    // Hooked after the driver is installed, so that the recorder sits in front of it and chains to
    // it.
    WatchInt14();
  }
  std::vector<uint8_t> Functions() const {
    std::vector<uint8_t> f;
    for (const auto& c : int14) f.push_back(c.ah);
    return f;
  }
};

// The port number is one-based in the entry and zero-based in DX, so port 2 gives DX 1. The
// setting byte holds the rate code in its top three bits and 8 data bits, no parity, one stop bit
// in the rest: E3h is code 7, 9600 bps. Speeds 9, 12 and 14 all end at 38400.
TEST(ComFossil, OpenInitialisesTheFossilPortWithTheLineSetting) {
  struct Case {
    uint8_t speed;
    bool flow;
    uint8_t setting;
    uint32_t bps;
  };
  const Case cases[] = {
      {8, false, 0x03, 19200},  {8, true, 0x03, 19200},   {2, false, 0x43, 300},  {4, false, 0x83, 1200},
      {5, false, 0xA3, 2400},   {6, false, 0xC3, 4800},   {7, false, 0xE3, 9600}, {9, false, 0x23, 38400},
      {12, false, 0x23, 38400}, {14, false, 0x23, 38400},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.speed));
    DriverPc pc(2, Int14Kind::kFossil);
    pc.Run([&] {
      ComSetPortEntry(1, 0, 0, kComFossil, 2);  // -f2
      ComOpen(1, c.speed, 32, c.flow);
      std::vector<Int14Call> want = {{0x04, 0x00, 0, 0, 1}, {0x00, c.setting, 0, 0, 1}};
      // Flow control adds one call after the line setting; without it the function is not called
      // at all.
      if (c.flow) want.push_back({0x0F, 0xF2, 0, 0, 1});
      EXPECT_EQ(pc.int14, want);
      EXPECT_EQ(pc.line.format().bps, c.bps);
      EXPECT_EQ(ComDriverKind(), kComFossil);
    });
  }
}

TEST(ComFossil, MissingDriverEndsTheProgramWithItsMessage) {
  DriverPc pc(2, Int14Kind::kNone);
  bool after = false;
  int code = pc.Run([&] {
    ComSetPortEntry(1, 0, 0, kComFossil, 2);
    ComOpen(1, 8, 32, false);
    // Reached only if ComOpen returns, which it must not do without a driver.
    after = true;
  });
  EXPECT_EQ(code, 1);
  EXPECT_FALSE(after);
  EXPECT_NE(pc.vm.screen().Dump().find("FOSSIL Not Loaded"), std::string::npos);
  EXPECT_FALSE(ComIsOpen());
}

TEST(ComFossil, BytesBothWaysThroughTheDriverAndCloseLeavesDtrUp) {
  DriverPc pc(2, Int14Kind::kFossil);
  pc.Run([&] {
    ComSetPortEntry(1, 0, 0, kComFossil, 2);
    ComOpen(1, 8, 32, true);
    ComWriteBlock(5, Bytes("HELLO"));
    ComWriteChar('!');
    ComDrainOutput();
    // At 19200 bps a character of ten bits takes about 0.52 ms, so 20 ms is ample for the last of
    // the six.
    pc.Advance(Millis(20));
    EXPECT_EQ(pc.line.received(), "HELLO!");
    EXPECT_TRUE(ComOutputEmpty());
    EXPECT_FALSE(ComCharReady());
    pc.line.Send("ab");
    pc.Advance(Millis(20));
    EXPECT_TRUE(ComCharReady());
    // Peeking leaves the byte in the buffer; the read that follows gets the same 'a'.
    EXPECT_EQ(ComPeekChar(0), 'a');
    EXPECT_EQ(ComReadChar(), 'a');
    EXPECT_EQ(ComReadChar(), 'b');
    EXPECT_TRUE(ComCarrier());
    pc.line.SetCarrier(false);
    EXPECT_FALSE(ComCarrier());
    pc.line.SetCarrier(true);
    pc.int14.clear();
    ComClose();
    // Close drains the output first and only then releases the driver.
    EXPECT_EQ(pc.Functions(), (std::vector<uint8_t>{0x08, 0x05}));
    EXPECT_TRUE(pc.line.dtr());
    EXPECT_EQ(ComDriverKind(), kComNone);
  });
}

// Which int 14h functions (AH, AL) each operation sends.
struct OpCase {
  const char* what;
  std::function<void()> op;
  // The complete list in order; an empty one means the operation must not reach the driver.
  std::vector<std::pair<uint8_t, uint8_t>> calls;
};

void CheckOps(Int14Kind kind, uint16_t int14Port, bool flow, const std::vector<OpCase>& cases) {
  for (const OpCase& c : cases) {
    SCOPED_TRACE(c.what);
    DriverPc pc(2, kind);
    pc.Run([&] {
      // The drivers number ports differently: FOSSIL port 2 and Digiboard port 1 both arrive as DX
      // 1, which is checked for every call below.
      ComSetPortEntry(1, 0, 0, kind == Int14Kind::kFossil ? kComFossil : kComDigiboard, int14Port);
      ComOpen(1, 7, 32, flow);
      // Drops the calls made by opening, so that the comparison covers the operation alone.
      pc.int14.clear();
      c.op();
      std::vector<std::pair<uint8_t, uint8_t>> got;
      for (const auto& call : pc.int14) {
        got.emplace_back(call.ah, call.al);
        EXPECT_EQ(call.dx, 1);  // COM2 in the driver's numbering
      }
      EXPECT_EQ(got, c.calls);
    });
  }
}

// Carrier, received data and empty output are all read from the one status call, 03h. Raising RTS,
// holding and resuming make no call with this driver.
TEST(ComFossil, EachOperationsCall) {
  CheckOps(Int14Kind::kFossil, 2, false,
           {
               {"carrier", [] { ComCarrier(); }, {{0x03, 0}}},
               {"char ready", [] { ComCharReady(); }, {{0x03, 0}}},
               {"write", [] { ComWriteChar('x'); }, {{0x01, 'x'}}},
               {"drop DTR", [] { ComDropDtr(); }, {{0x06, 0}}},
               {"purge input", [] { ComPurgeInput(); }, {{0x0A, 0}}},
               {"purge output", [] { ComPurgeOutput(); }, {{0x09, 0}}},
               {"output empty", [] { ComOutputEmpty(); }, {{0x03, 0}}},
               {"drain", [] { ComDrainOutput(); }, {{0x08, 0}}},
               {"peek", [] { ComPeekChar(3); }, {{0x0C, 0}}},
               {"lower RTS", [] { ComLowerRts(); }, {{0x0F, 0xF2}}},
               {"raise RTS", [] { ComRaiseRts(); }, {}},
               {"hold", [] { ComHoldOutput(); }, {}},
               {"resume", [] { ComResumeOutput(); }, {}},
           });
}

TEST(ComFossil, DropDtrHangsUpAndWaitsSixTicks) {
  DriverPc pc(2, Int14Kind::kFossil);
  pc.Run([&] {
    ComSetPortEntry(1, 0, 0, kComFossil, 2);
    ComOpen(1, 7, 32, false);
    uint64_t start = pc.Now();
    ComDropDtr();
    // A lower bound only, since the calls themselves may take time as well.
    EXPECT_GE(pc.Now() - start, Ticks(6));
    EXPECT_FALSE(pc.line.dtr());
  });
}

TEST(ComDigiboard, OpenSequenceAndRateCode) {
  struct Case {
    uint8_t speed;
    bool flow;
    uint8_t rate;
    uint32_t bps;
  };
  // Speeds 11 and 12 share rate code 9, while 14 reaches 57600 here, unlike with the FOSSIL
  // driver.
  for (Case c : {Case{12, false, 9, 38400}, Case{12, true, 9, 38400}, Case{14, false, 0x0A, 57600},
                 Case{8, false, 8, 19200}, Case{2, false, 2, 300}, Case{11, false, 9, 38400}}) {
    SCOPED_TRACE(int(c.speed));
    SerialPc pc(3);  // -d2 is Digiboard port 2: COM3 in the driver's numbering
    pc.vm.InstallInt14(Int14Kind::kDigiboard);
    pc.WatchInt14();
    pc.Run([&] {
      ComSetPortEntry(1, 0, 0, kComDigiboard, 2);
      ComOpen(1, c.speed, 32, c.flow);
      std::vector<Int14Call> want = {
          {0x04, 0x00, 0x0000, uint16_t(0x0300 | c.rate), 2},
          {0x20, 0x00, 0, 0, 2},
          {0x13, 0x00, 0, 0, 2},
      };
      if (c.flow) {
        want.push_back({0x1E, 0x00, 0x0013, 0, 2});
        want.push_back({0x1B, 0x00, 0, 0, 2});
        // The two marks lie 512 bytes from either end of 8192: 7680 and 512.
        want.push_back({0x1C, 0x02, 8192 - 0x200, 0, 2});
        want.push_back({0x1C, 0x01, 0x200, 0, 2});
      } else {
        // Function 1Eh is sent even without flow control, with BX zero.
        want.push_back({0x1E, 0x00, 0x0000, 0, 2});
      }
      want.push_back({0x09, 0x00, 0, 0, 2});
      EXPECT_EQ(pc.int14, want);
      EXPECT_EQ(pc.line.format().bps, c.bps);
      EXPECT_EQ(ComDriverKind(), kComDigiboard);
    });
  }
}

// With flow control on, the hang-up stands between two 1Eh calls. A single character is preceded
// by a status call and a block by 12h.
TEST(ComDigiboard, EachOperationsCall) {
  CheckOps(Int14Kind::kDigiboard, 1, true,
           {
               {"carrier", [] { ComCarrier(); }, {{0x03, 0}}},
               {"char ready", [] { ComCharReady(); }, {{0x03, 0}}},
               {"write", [] { ComWriteChar('x'); }, {{0x03, 0}, {0x01, 'x'}}},
               {"drop DTR with flow", [] { ComDropDtr(); }, {{0x1E, 0}, {0x0B, 0}, {0x1E, 0}}},
               {"purge input", [] { ComPurgeInput(); }, {{0x10, 0}}},
               {"purge output", [] { ComPurgeOutput(); }, {{0x11, 0}}},
               {"output empty", [] { ComOutputEmpty(); }, {{0xFD, 1}}},
               {"peek", [] { ComPeekChar(3); }, {{0x08, 0}}},
               {"hold", [] { ComHoldOutput(); }, {{0x17, 0}}},
               {"resume", [] { ComResumeOutput(); }, {{0x17, 1}}},
               {"lower RTS", [] { ComLowerRts(); }, {{0x18, 0}}},
               {"raise RTS", [] { ComRaiseRts(); }, {{0x18, 1}}},
               {"read", [] { ComReadChar(); }, {{0xFC, 0}}},
               {"block", [] { ComWriteBlock(4, Bytes("abcd")); }, {{0x12, 0}, {0x0E, 0}}},
           });
}

TEST(ComDigiboard, PuzzleEditionDropDtrSendsOnlyHangUp) {
  // Has to live until CheckOps returns; its destructor puts the standard profile back for later
  // tests.
  ProfileGuard profile(PuzzleDoorProfile());
  CheckOps(Int14Kind::kDigiboard, 1, true, {{"drop DTR", [] { ComDropDtr(); }, {{0x0B, 0}}}});
}

TEST(ComDigiboard, BlocksLongerThanTheDriverBufferAllArrive) {
  DriverPc pc(2, Int14Kind::kDigiboard);
  pc.Run([&] {
    ComSetPortEntry(1, 0, 0, kComDigiboard, 1);
    ComOpen(1, 14, 32, true);
    std::string out = testing::Pattern(6000);
    ComWriteBlock(uint16_t(out.size()), Bytes(out));
    ComDrainOutput();
    // At 57600 bps, 50 ms carries only about 288 of the 6000 bytes, so the drain above must have
    // waited for the rest.
    pc.Advance(Millis(50));
    EXPECT_EQ(pc.line.received(), out);
    for (const auto& c : pc.int14)
      if (c.ah == 0x0E) {
        // At this limit the 6000 bytes need at least 24 block calls.
        EXPECT_LE(c.cx, 256);
      }
    pc.line.Send("xy");
    pc.Advance(Millis(20));
    EXPECT_EQ(ComReadChar(), 'x');
    EXPECT_EQ(ComReadChar(), 'y');
    ComClose();
    EXPECT_TRUE(pc.line.dtr());
  });
}

}  // namespace
}  // namespace door

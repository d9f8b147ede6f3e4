// The two-way dispatch, the carrier check and Beep.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "terminal_fixture.h"

namespace door {
namespace {

using pc::sim::Millis;
using pc::sim::Seconds;
using pc::sim::Ticks;
using testing::Mode;
using testing::ProfileScope;
using testing::TerminalPc;

// The operations that dispatch, in one run: what reached the caller and
// what was read back.
struct Dispatched {
  std::string read;
  bool readyBefore = false, readyAfterPurge = true;
};

Dispatched Exercise() {
  Dispatched d;
  d.readyBefore = RemoteKeyReady();
  d.read.push_back(char(RemoteReadChar()));
  RemoteSendChar('A');
  WaitOutputDrained();
  CheckCarrier();
  PurgeRemoteInput();
  d.readyAfterPurge = RemoteKeyReady();
  return d;
}

TEST(TerminalDispatch, SerialDriverCarriesTheBytesOnItsPort) {
  TerminalPc pc;
  pc.line.SendAt(0, "xyz");
  Dispatched d;
  EXPECT_EQ(pc.Run(Mode::kText,
                   [&] {
                     DelayTicks(2);
                     d = Exercise();
                   }),
            0);
  EXPECT_TRUE(d.readyBefore);
  EXPECT_EQ(d.read, "x");
  EXPECT_FALSE(d.readyAfterPurge);  // "yz" purged
  EXPECT_EQ(pc.line.received(), "A");
}

TEST(TerminalDispatch, HostModeGoesToTheHostServiceOnly) {
  TerminalPc pc;
  pc.line.SendAt(0, "xyz");  // the door's own port is not used
  Dispatched d;
  EXPECT_EQ(pc.Run(Mode::kHostText,
                   [&] {
                     pc.host->input = {'h', 'i'};
                     pc.host->calls.clear();
                     d = Exercise();
                   }),
            0);
  EXPECT_TRUE(d.readyBefore);
  EXPECT_EQ(d.read, "h");
  EXPECT_FALSE(d.readyAfterPurge);
  EXPECT_EQ(pc.host->output, "A");
  // ready, read, write, drain, carrier, purge, ready.
  EXPECT_EQ(pc.host->calls, (std::vector<uint8_t>{0x04, 0x05, 0x06, 0x0C, 0x02, 0x09, 0x04}));
  EXPECT_EQ(pc.line.received(), "");
}

// Carrier dropped 10 s into a key wait, with an inactivity limit of 1 minute
// (1080 ticks).
struct HangUp {
  int exitCode = -1;
  bool getKeyReturned = false;
  uint64_t at = 0;
};

HangUp HangUpDuringGetKey(TerminalPc& pc, Mode mode, bool noCarrierCheck) {
  HangUp h;
  pc.vm.At(Seconds(10), [&] {
    pc.line.SetCarrier(false);
    if (pc.host) pc.host->carrier = false;
  });
  h.exitCode = pc.Run(
      mode,
      [&] {
        GetKey();
        h.getKeyReturned = true;
      },
      [&](CallInfoRecord& ci) {
        ci.inactivityMinutes = 1;
        ci.noCarrierCheck = noCarrierCheck;
      });
  h.at = pc.Now();
  return h;
}

TEST(CheckCarrier, HangUpEndsTheProgramWithCodeOneSilentlyAndGivesTheVectorsBack) {
  TerminalPc pc;
  pc::Machine& m = pc.vm.machine();
  const uint8_t vectors[] = {0x0C, kComServiceVector, kComServiceMarkVector};
  std::vector<pc::FarPtr> before;
  for (uint8_t v : vectors) before.push_back(m.GetVector(v));
  std::string screenBefore = pc.vm.screen().Dump();

  HangUp h = HangUpDuringGetKey(pc, Mode::kText, false);
  EXPECT_EQ(h.exitCode, 1);
  EXPECT_FALSE(h.getKeyReturned);
  EXPECT_LT(h.at, Seconds(10) + Ticks(2));  // noticed at once
  for (size_t i = 0; i < std::size(vectors); ++i) EXPECT_EQ(m.GetVector(vectors[i]), before[i]) << i;
  EXPECT_EQ(pc.vm.screen().Dump(), screenBefore);  // no message
  EXPECT_EQ(pc.line.received(), "");
  EXPECT_TRUE(pc.line.dtr());  // the caller goes back to the BBS
}

TEST(CheckCarrier, NoCarrierCheckingOptionOnlyWhereItExists) {
  struct Case {
    const char* name;
    bool puzzle;
    Mode mode;
    bool noCarrierCheck;
    int exitCode;
    bool getKeyReturned;
  };
  const Case cases[] = {
      // -n: the hang-up goes unnoticed; inactivity ends the wait.
      {"-n", false, Mode::kText, true, 0, true},
      {"checking on, RIP caller", false, Mode::kRip, false, 1, false},
      // The puzzle form has no -n: its check runs for every remote caller.
      {"puzzle form ignores the flag", true, Mode::kText, true, 1, false},
      // Under the host the flag counts for nothing; function 2 tells.
      {"host ignores the flag", false, Mode::kHostText, true, 1, false},
      {"host, checking on", false, Mode::kHostRip, false, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProfileScope profile(c.puzzle ? PuzzleDoorProfile() : StandardDoorProfile());
    TerminalPc pc;
    HangUp h = HangUpDuringGetKey(pc, c.mode, c.noCarrierCheck);
    EXPECT_EQ(h.exitCode, c.exitCode);
    EXPECT_EQ(h.getKeyReturned, c.getKeyReturned);
    if (c.getKeyReturned) {
      EXPECT_GE(h.at, Ticks(1080) - Ticks(1));  // 1 x 60 x 18 ticks
    }
  }
}

TEST(CheckCarrier, LocalModeNeverLooksAtTheLine) {
  TerminalPc pc;
  pc.line.SetCarrier(false);
  int code = pc.Run(Mode::kLocal, [] {
    CheckCarrier();
    pc::rt::Halt(7);
  });
  EXPECT_EQ(code, 7);
}

TEST(Beep, RingsWhereTheUserIs) {
  struct Case {
    const char* name;
    Mode mode;
    std::string toCaller;  // on the line, or through the host
    uint64_t bells;        // on the local screen
  };
  const Case cases[] = {
      {"RIP caller: $BLIP$, flushed", Mode::kRip,
       "\x01|1\x1b"
       "0000$BLIP$\r\n",
       0},
      {"text caller: byte 7", Mode::kText, "\x07", 0},
      {"text caller under the host", Mode::kHostText, "\x07", 0},
      {"RIP caller under the host", Mode::kHostRip,
       "\x01|1\x1b"
       "0000$BLIP$\r\n",
       0},
      {"local mode: the local bell", Mode::kLocal, "", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TerminalPc pc;
    uint64_t bells0 = pc.vm.screen().bells();
    EXPECT_EQ(pc.Run(c.mode,
                     [&] {
                       Beep();
                       WaitOutputDrained();
                     }),
              0);
    std::string got = testing::UnderHost(c.mode) ? pc.host->output : pc.line.received();
    EXPECT_EQ(got, c.toCaller);
    if (testing::UnderHost(c.mode)) {
      EXPECT_EQ(pc.line.received(), "");
    }
    EXPECT_EQ(pc.vm.screen().bells() - bells0, c.bells);
  }
}

// An animation's pause (the one-second pause of a win, of a move shown):
// with the carrier watched, a hang-up in it ends the door within a tick;
// an ordinary pause runs its length.
TEST(CheckCarrier, APauseThatWatchesTheCarrierEndsAtTheHangUp) {
  struct Case {
    const char* what;
    Mode mode;
    void (*eachSlice)();
    int exitCode;
  } cases[] = {
      {"watched, own port", Mode::kText, CheckCarrier, 1},
      {"watched, under the host", Mode::kHostRip, CheckCarrier, 1},
      {"not watched", Mode::kText, nullptr, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TerminalPc pc;
    const uint64_t hangUp = Seconds(10) + Ticks(5);
    pc.vm.At(hangUp, [&] {
      pc.line.SetCarrier(false);
      if (pc.host) pc.host->carrier = false;
    });
    bool returned = false;
    const int code = pc.Run(c.mode, [&] {
      pc::M().IdleUntil(Seconds(10));
      DelayTicks(36, c.eachSlice);
      returned = true;
    });
    EXPECT_EQ(code, c.exitCode);
    EXPECT_EQ(returned, c.exitCode == 0);
    if (c.exitCode == 1) {
      EXPECT_LT(pc.Now(), hangUp + Ticks(2));
    } else {
      EXPECT_GE(pc.Now(), Seconds(10) + Ticks(36));
    }
  }
}

}  // namespace
}  // namespace door

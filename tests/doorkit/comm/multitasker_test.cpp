/*
 * Checks multitasker detection, time-slice give-away and tick delays on a virtual PC whose
 * interrupt handlers give scripted answers and count the calls they get. A test builds its FakePc
 * first, because that puts the handlers on the vectors which the tested code then reaches by
 * interrupt. DetectMultitasker comes before any give-away or delay and fills the state read back
 * through Multitasker(); SetDelayMethod follows it where a test picks a method. Results are judged
 * by call counts and virtual time.
 */
#include "doorkit/comm/multitasker.h"

#include <gtest/gtest.h>

#include "doorkit/startup/profile.h"
#include "multitasker_fake.h"

namespace door {
namespace {

using testing::FakePc;
using Answers = FakePc::Answers;

// FakePc::now() counts clock units, so expected lengths are written as multiples of this.
constexpr uint64_t kTick = pc::kUnitsPerTick;

// Goes back to the standard profile at the end of the scope, also when a failed assertion leaves
// the test early. It does not save the profile it found, so an inner guard would undo an outer
// one.
class ProfileGuard {
 public:
  explicit ProfileGuard(const DoorProfile& p) { SetProfile(p); }
  ~ProfileGuard() { SetProfile(StandardDoorProfile()); }
};

TEST(DetectMultitasker, EachKindAndTheOrder) {
  struct Case {
    const char* what;
    Answers answers;
    uint8_t kind;
    int muxCalls;  // int 2Fh calls made by the detection
  };
  // The int 2Fh count proves the order of the questions: 0 means DESQview was recognised through
  // DOS first, 1 that the answer to 1600h settled it, 2 that 4680h was asked as well. OS/2 and
  // DoubleDOS thus come after both Windows checks.
  const Case cases[] = {
      {"none", {}, kNoMultitasker, 2},
      {"DESQview", {.desqview = true}, kDesqview, 0},
      {"DESQview before Windows", {.desqview = true, .win1600 = 0x03}, kDesqview, 0},
      {"Windows enhanced", {.win1600 = 0x03}, kWindowsEnhanced, 1},
      {"1600h answering 80h is no Windows", {.win1600 = 0x80}, kNoMultitasker, 2},
      {"Windows enhanced before standard", {.win1600 = 0x04, .win4680 = true}, kWindowsEnhanced, 1},
      {"Windows real or standard", {.win4680 = true}, kWindowsStandard, 2},
      {"OS/2", {.dosMajor = 20}, kOs2, 2},
      {"OS/2 before DoubleDOS", {.dosMajor = 20, .doubleDos = 1}, kOs2, 2},
      {"DoubleDOS", {.doubleDos = 1}, kDoubleDos, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakePc pc(pc::sim::SimConfig{}, c.answers);
    DetectMultitasker();
    EXPECT_EQ(Multitasker().kind, c.kind);
    EXPECT_EQ(pc.TotalCalls(0x2F), c.muxCalls);
    // Detection leaves the release call marked usable whatever it finds; a failed try in
    // GiveUpTimeSlice clears the mark.
    EXPECT_TRUE(Multitasker().releaseCallUsable);
    EXPECT_EQ(pc.Calls(0x21, 0xEA00), 0);
  }
}

TEST(DetectMultitasker, DoubleDosStateAndUnitStartCalls) {
  for (uint8_t state : {1, 2}) {
    FakePc pc(pc::sim::SimConfig{}, {.doubleDos = state});
    DetectMultitasker();
    EXPECT_EQ(Multitasker().doubleDosState, state);
    EXPECT_EQ(pc.Calls(0x21, 0xE400), 2);
    // State 2 brings one EAh during detection and one EBh for each unit start; state 1 brings
    // neither.
    EXPECT_EQ(pc.Calls(0x21, 0xEA00), state == 2 ? 1 : 0);
    DoubleDosUnitStart();
    DoubleDosUnitStart();
    EXPECT_EQ(pc.Calls(0x21, 0xEB00), state == 2 ? 2 : 0);
  }
  FakePc none;
  DetectMultitasker();
  DoubleDosUnitStart();
  EXPECT_EQ(none.Calls(0x21, 0xEB00), 0);
}

TEST(GiveUpTimeSlice, CallsOfEachKind) {
  struct Case {
    const char* what;
    Answers answers;
    int releaseCalls, idleCalls, desqviewCalls, doubleDosCalls;
  };
  // Counts are for three give-aways. Without a release call the fake leaves AX at 1680h, so AL
  // stays 80h instead of 0; the first give-away sees that and turns to int 28h, and the other two
  // go straight there, hence 1 and 3.
  const Case cases[] = {
      // One failed 1680h call, then DOS's idle call only.
      {"no release call", {}, 1, 3, 0, 0},
      {"release call works", {.releaseCall = true}, 3, 0, 0, 0},
      {"Windows enhanced", {.win1600 = 0x03, .releaseCall = true}, 3, 0, 0, 0},
      {"DESQview", {.desqview = true}, 0, 0, 3, 0},
      {"DoubleDOS", {.doubleDos = 1}, 0, 0, 0, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakePc pc(pc::sim::SimConfig{}, c.answers);
    DetectMultitasker();
    pc.ResetCounts();
    for (int i = 0; i < 3; ++i) GiveUpTimeSlice();
    EXPECT_EQ(pc.Calls(0x2F, 0x1680), c.releaseCalls);
    EXPECT_EQ(pc.Calls(0x28, 0), c.idleCalls);
    EXPECT_EQ(pc.Calls(0x15, 0x1000), c.desqviewCalls);
    EXPECT_EQ(pc.Calls(0x21, 0xEE00), c.doubleDosCalls);
    if (c.doubleDosCalls) {
      EXPECT_EQ(pc.lastSlices(), 1);
    }
    // The flag falls only in the case with one failed try; it stays set where the call works (3)
    // and where it is not tried (0).
    EXPECT_EQ(Multitasker().releaseCallUsable, c.releaseCalls != 1);
  }
}

TEST(GiveUpTimeSlice, ReturnsWithInterruptsEnabledAfterIdling) {
  FakePc pc;
  DetectMultitasker();
  // Interrupts go off first, so the check below proves that GiveUpTimeSlice turned them on and did
  // not just leave them as found.
  pc::DisableInterrupts();
  uint64_t before = pc.now();
  GiveUpTimeSlice();
  EXPECT_TRUE(pc.vm().machine().InterruptsEnabled());
  EXPECT_GT(pc.now(), before);  // the idle let the virtual clock move on
}

// Ticks from the first tick boundary to the end of DelayTicks(n), each
// method; the machine starts on a tick boundary.
TEST(DelayTicks, LengthOfEachMethod) {
  // Method 1 is left out because it measures hundredths of a second, not ticks; it has its own
  // test below.
  for (uint8_t method : {0, 2}) {
    for (int n : {0, 1, 9, 40}) {
      SCOPED_TRACE(::testing::Message() << "method " << int(method) << " n " << n);
      FakePc pc;
      DetectMultitasker();
      SetDelayMethod(method);
      uint64_t start = pc.now();
      DelayTicks(n);
      // The start is exactly on a boundary, so waiting for the next one costs a full tick before
      // the n ticks begin: n = 9 takes 10.
      EXPECT_EQ(pc.now() - start, (uint64_t(n) + 1) * kTick);
    }
  }
}

TEST(DelayTicks, ZeroStillWaitsForATickBoundary) {
  for (uint8_t method : {0, 1, 2}) {
    SCOPED_TRACE(int(method));
    FakePc pc;
    DetectMultitasker();
    SetDelayMethod(method);
    // Starts a third of a tick past a boundary, so a delay of 0 has to last the remaining two
    // thirds.
    pc.vm().Advance(kTick / 3);
    uint64_t start = pc.now();
    DelayTicks(0);
    EXPECT_EQ(pc.now() - start, kTick - kTick / 3);
    EXPECT_EQ(pc.vm().clock().UnitsToNextTick(), kTick);  // on a tick boundary
  }
}

// Hundredths of a second since midnight: 9:59:59.80 gives 3599980. Differences hold only within
// one day.
int64_t Centis(const pc::DosTime& t) {
  return ((int64_t(t.hour) * 60 + t.minute) * 60 + t.second) * 100 + t.hundredths;
}

TEST(DelayTicks, MethodOneCountsFortyNineHundredthsForNineTicks) {
  // The second start makes seconds, minutes and hours all roll over during the delay, which a
  // comparison of single fields would get wrong.
  for (pc::DosTime at : {pc::DosTime{12, 0, 0, 0}, pc::DosTime{9, 59, 59, 80}}) {
    FakePc pc(testing::At({2026, 12, 21, 0}, at), {});
    DetectMultitasker();
    SetDelayMethod(1);
    uint32_t startTicks = pc.vm().clock().Ticks();
    DelayTicks(9);
    // The count starts at the first change of the reading, one tick on.
    int64_t from = Centis(pc::TimeFromTicks(startTicks + 1));
    int64_t to = Centis(pc.vm().clock().Time());
    EXPECT_GE(to - from, 49);
    // A tick is about 5.5 hundredths, so the clock reading moves in steps of 5 or 6 and may pass
    // 49 by less than one step.
    EXPECT_LT(to - from, 49 + 6);  // never a tick more than needed
  }
}

TEST(DelayTicks, UnknownMethodIsMethodZero) {
  FakePc pc;
  DetectMultitasker();
  SetDelayMethod(7);
  EXPECT_EQ(Multitasker().delayMethod, 0);
  DelayTicks(3);
  EXPECT_GT(pc.Calls(0x1A, 0), 0);
}

TEST(DelayTicks, AcrossTheTickCountWrapLastsNTicks) {
  for (uint8_t method : {0, 2}) {
    SCOPED_TRACE(int(method));
    FakePc pc(testing::At({2026, 6, 1, 0}, {23, 59, 59, 0}), {});
    // Three ticks before the daily wrap: the first boundary uses one, the count returns to 0 two
    // ticks later, and eight ticks of the delay remain.
    pc.vm().clock().SetTicks(pc::kTicksPerDay - 3);
    DetectMultitasker();
    SetDelayMethod(method);
    uint64_t start = pc.now();
    DelayTicks(10);
    EXPECT_EQ(pc.now() - start, 11 * kTick);
  }
}

TEST(DelayTicks, MethodZeroAdvancesTheDateOnceAtMidnight) {
  struct Case {
    pc::DosDate before, after;
  };
  const Case cases[] = {
      {{2026, 12, 31, 0}, {2027, 1, 1, 0}}, {{2028, 2, 28, 0}, {2028, 2, 29, 0}}, {{2027, 2, 28, 0}, {2027, 3, 1, 0}},
      {{2028, 2, 29, 0}, {2028, 3, 1, 0}},  {{2026, 4, 30, 0}, {2026, 5, 1, 0}},  {{2026, 5, 30, 0}, {2026, 5, 31, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.before.year << "-" << int(c.before.month) << "-" << int(c.before.day));
    // Two seconds are about 36 ticks, so the 60-tick delay passes midnight on its way.
    FakePc pc(testing::At(c.before, {23, 59, 58, 0}), {});
    DetectMultitasker();
    uint64_t start = pc.now();
    DelayTicks(60);
    EXPECT_EQ(pc.now() - start, 61 * kTick);
    pc::DosDate d = pc.vm().clock().Date();
    EXPECT_EQ(d.year, c.after.year);
    EXPECT_EQ(d.month, c.after.month);
    EXPECT_EQ(d.day, c.after.day);
    // Later delays the same day leave it alone.
    DelayTicks(20);
    EXPECT_EQ(pc.vm().clock().Date().day, c.after.day);
  }
}

TEST(DelayTicks, InstallerGuardsTheDateAdvance) {
  ProfileGuard installer(InstallerProfile());
  const pc::DosDate dec31{2026, 12, 31, 0};
  auto date = [](FakePc& pc) {
    pc::DosDate d = pc.vm().clock().Date();
    return std::tuple(int(d.year), int(d.month), int(d.day));
  };
  {
    // Midnight inside the first delay of the run: no day remembered yet.
    FakePc pc(testing::At(dec31, {23, 59, 58, 0}), {});
    DetectMultitasker();
    DelayTicks(60);
    // With no day to compare against, the date stays put, but the delay still records the 31st for
    // the next one.
    EXPECT_EQ(date(pc), std::tuple(2026, 12, 31));
    EXPECT_EQ(Multitasker().rememberedDay, 31);
  }
  {
    // A first delay before midnight remembers the 31st; the next one, across
    // midnight, moves the date on.
    FakePc pc(testing::At(dec31, {23, 59, 50, 0}), {});
    DetectMultitasker();
    DelayTicks(2);
    EXPECT_EQ(Multitasker().rememberedDay, 31);
    // 300 ticks are over 16 seconds, enough to cross the midnight less than 10 seconds away.
    DelayTicks(300);
    EXPECT_EQ(date(pc), std::tuple(2027, 1, 1));
    EXPECT_EQ(Multitasker().rememberedDay, 1);
  }
  {
    // The DOS date no longer shows the remembered day: left alone.
    FakePc pc(testing::At(dec31, {23, 59, 50, 0}), {});
    DetectMultitasker();
    DelayTicks(2);
    pc.vm().clock().SetDate({2026, 12, 30, 0});
    DelayTicks(300);
    EXPECT_EQ(date(pc), std::tuple(2026, 12, 30));
  }
}

TEST(TimeOfDay, SecondsAndSecondsSince) {
  FakePc pc(pc::sim::SimConfig{}, {.fixedTime = pc::DosTime{0, 0, 5, 50}});
  EXPECT_EQ(TimeOfDaySeconds(), 5);
  // A start later than the present reading means midnight has passed: 5 - 86390 + 86400 = 15.
  // Equal readings give 0, not a whole day.
  EXPECT_EQ(SecondsSince(86390), 15);
  EXPECT_EQ(SecondsSince(5), 0);
  EXPECT_EQ(SecondsSince(3), 2);
  pc.answers().fixedTime = pc::DosTime{23, 59, 59, 0};
  EXPECT_EQ(TimeOfDaySeconds(), 86399);
  EXPECT_EQ(SecondsSince(43200), 43199);
}

TEST(BiosTickCount, ReadsTheDoubleWordAndCountsAcrossMidnight) {
  FakePc pc;
  // The next tick carries from the low word into the high one, so a wrong join of the two halves
  // would show.
  pc.vm().clock().SetTicks(0x12FFFF);
  EXPECT_EQ(BiosTickCount(), 0x12FFFFu);
  pc.vm().Advance(kTick);
  EXPECT_EQ(BiosTickCount(), 0x130000u);
  EXPECT_EQ(TicksBetween(5, 9), 4u);
  // Two ticks to the wrap and three after it.
  EXPECT_EQ(TicksBetween(pc::kTicksPerDay - 2, 3), 5u);
}

}  // namespace
}  // namespace door

/*
 * Drives a simulated clock by hand and checks that the BIOS tick count, the midnight flag and the
 * DOS date and time agree. Advance() moves the ticks, the wrap at midnight raises the flag, and
 * Date() turns a raised flag into a new day, so the order of these calls decides the result. The
 * date and tick conversions are checked by themselves with fixed numbers, and the host-backed
 * clock is compared with the system's local time.
 */
#include "pc/machine/clock.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/time.h>

#include <ctime>

#include "pc/sim/virtual_machine.h"

namespace pc {
namespace {

TEST(VirtualClock, TickCountWrapsAtMidnightAndSetsFlag) {
  sim::SimConfig cfg;
  cfg.date = {2026, 12, 31, 4};
  sim::VirtualMachine vm(cfg);
  vm.clock().SetTicks(kTicksPerDay - 2);
  EXPECT_FALSE(vm.clock().MidnightFlag());
  vm.Advance(sim::Ticks(1));
  EXPECT_EQ(vm.clock().Ticks(), kTicksPerDay - 1);
  EXPECT_FALSE(vm.clock().MidnightFlag());
  vm.Advance(sim::Ticks(3));
  // The count wraps modulo a day: kTicksPerDay - 2, plus 1, plus 3, leaves 2.
  EXPECT_EQ(vm.clock().Ticks(), 2u);
  EXPECT_TRUE(vm.clock().MidnightFlag());
  // The BIOS data area byte at 0040:0070 mirrors the flag.
  EXPECT_EQ(vm.machine().PeekByte(FarPtr{0x40, 0x70}), 1);
  // DOS notices the flag and moves its date.
  DosDate d = vm.clock().Date();
  EXPECT_EQ(d, (DosDate{2027, 1, 1, 5}));
  // Reading the date consumed the flag, so another read does not add a second day.
  EXPECT_FALSE(vm.clock().MidnightFlag());
}

TEST(VirtualClock, ClearingTheFlagFirstMakesDosMissTheDay) {
  sim::VirtualMachine vm;
  vm.clock().SetTicks(kTicksPerDay - 1);
  vm.Advance(sim::Ticks(1));
  vm.clock().ClearMidnightFlag();  // a program read 1Ah function 00h itself
  EXPECT_EQ(vm.clock().Date(), (DosDate{2026, 12, 21, 1}));
}

TEST(VirtualClock, DosTimeFollowsTicks) {
  sim::SimConfig cfg;
  cfg.time = {23, 59, 50, 0};
  sim::VirtualMachine vm(cfg);
  DosTime t = vm.clock().Time();
  EXPECT_EQ(t.hour, 23);
  EXPECT_EQ(t.minute, 59);
  EXPECT_EQ(t.second, 50);
  EXPECT_EQ(t.hundredths, 0);  // a time set reads back exactly
  vm.Advance(sim::Seconds(5));
  EXPECT_EQ(vm.clock().Time().second, 55);
  EXPECT_TRUE(vm.clock().SetTime({1, 2, 3, 0}));
  EXPECT_EQ(vm.clock().Time().minute, 2);
  EXPECT_FALSE(vm.clock().SetTime({24, 0, 0, 0}));
  EXPECT_FALSE(vm.clock().SetDate({2026, 2, 29, 0}));
  EXPECT_TRUE(vm.clock().SetDate({2028, 2, 29, 0}));
  // The weekday passed in was 0; the one read back is worked out from the date, 2 for Tuesday.
  EXPECT_EQ(vm.clock().Date(), (DosDate{2028, 2, 29, 2}));
}

TEST(Dates, DaysRoundTrip) {
  struct Case {
    uint16_t y;
    uint8_t m, d, wd;
    int32_t days;
  };
  // Day 0 is 1 January 1980, a Tuesday; 1 March is day 31 + 29 = 60, as 1980 is a leap year.
  for (const Case& c : {Case{1980, 1, 1, 2, 0}, Case{1980, 3, 1, 6, 60}, Case{2000, 2, 29, 2, 7364},
                        Case{2026, 12, 21, 1, 17156}, Case{2099, 12, 31, 4, 43829}}) {
    EXPECT_EQ(DaysFromDate(c.y, c.m, c.d), c.days) << c.y << "-" << int(c.m);
    EXPECT_EQ(DateFromDays(c.days), (DosDate{c.y, c.m, c.d, c.wd}));
  }
}

TEST(Ticks, TimeOfDayConversions) {
  EXPECT_EQ(TicksFromTime({0, 0, 0, 0}), 0u);
  EXPECT_EQ(TicksFromTime({1, 0, 0, 0}), 65543u);  // 3600 * 18.2065
  EXPECT_EQ(TicksFromTime({23, 59, 59, 99}), kTicksPerDay - 1);
  // An hour is about 65543.4 ticks, so tick 65543 still falls just before 1:00 and 65544 is the
  // first one past it.
  DosTime t = TimeFromTicks(65543);
  EXPECT_EQ(t.hour, 0);
  EXPECT_EQ(t.minute, 59);
  EXPECT_EQ(TimeFromTicks(65544).hour, 1);
}

TEST(RealClock, FollowsHostAndSetsOnlyAnOffset) {
  RealClock c;
  EXPECT_FALSE(c.MidnightFlag());
  DosDate today = c.Date();
  EXPECT_GE(today.year, 2024);
  EXPECT_TRUE(c.SetDate({1999, 12, 31, 0}));
  EXPECT_EQ(c.Date().year, 1999);
  EXPECT_EQ(c.Date().month, 12);
  RealClock fresh;  // the host clock itself did not move
  EXPECT_EQ(fresh.Date(), today);
  EXPECT_LE(c.UnitsToNextTick(), kUnitsPerTick);
}

// The local time is worked out once a second; every read still shows the
// host's local time of day, also after the second changes.
TEST(RealClock, TimeOfDayFollowsTheHostAcrossSeconds) {
  RealClock c;
  auto hostSecond = [] {
    timeval tv;
    gettimeofday(&tv, nullptr);
    time_t s = tv.tv_sec;
    tm local;
    localtime_r(&s, &local);
    return (local.tm_hour * 60 + local.tm_min) * 60 + local.tm_sec;
  };
  int changes = 0;
  int last = -1;
  // Up to 1500 reads with a 1 ms pause span more than a second, enough to see one change.
  for (int i = 0; i < 1500 && changes < 1; ++i) {
    int before = hostSecond();
    DosTime t = c.Time();
    int after = hostSecond();
    int got = (t.hour * 60 + t.minute) * 60 + t.second;
    // If the host's second turned during the read, either value could be right, so that read is
    // not compared.
    if (before == after) {
      ASSERT_EQ(got, before) << "read " << i;
    }
    if (last >= 0 && got != last) ++changes;
    last = got;
    poll(nullptr, 0, 1);
  }
  EXPECT_GE(changes, 1);
}

}  // namespace
}  // namespace pc

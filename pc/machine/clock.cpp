#include "pc/machine/clock.h"

#include <sys/time.h>

#include <algorithm>
#include <ctime>

namespace pc {

namespace {

// Days from 1970-01-01 for a civil date (H. Hinnant's algorithm).
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = unsigned(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + int64_t(doe) - 719468;
}

const int64_t kDays1980 = DaysFromCivil(1980, 1, 1);
constexpr int64_t kMicrosPerDay = 86400LL * 1000000;

int64_t MonoMicros() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return int64_t(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

int64_t FloorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

}  // namespace

int32_t DaysFromDate(uint16_t year, uint8_t month, uint8_t day) {
  return int32_t(DaysFromCivil(year, month, day) - kDays1980);
}

DosDate DateFromDays(int32_t days) {
  int64_t z = int64_t(days) + kDays1980 + 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = unsigned(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned d = doy - (153 * mp + 2) / 5 + 1;
  const unsigned m = mp < 10 ? mp + 3 : mp - 9;
  const int64_t y = int64_t(yoe) + era * 400 + (m <= 2);
  DosDate out;
  out.year = uint16_t(y);
  out.month = uint8_t(m);
  out.day = uint8_t(d);
  out.weekday = uint8_t(((days % 7) + 7 + 2) % 7);
  return out;
}

bool IsValidDate(uint16_t year, uint8_t month, uint8_t day) {
  if (year < 1980 || year > 2099 || month < 1 || month > 12 || day < 1) return false;
  static const uint8_t kLen[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  uint8_t len = kLen[month - 1] + (month == 2 && leap ? 1 : 0);
  return day <= len;
}

uint32_t TicksFromTime(const DosTime& t) {
  uint64_t centis = ((uint64_t(t.hour) * 60 + t.minute) * 60 + t.second) * 100 + t.hundredths;
  uint64_t ticks = centis * kPitHz / (100 * kUnitsPerTick);
  return ticks >= kTicksPerDay ? kTicksPerDay - 1 : uint32_t(ticks);
}

DosTime TimeFromTicks(uint32_t ticks) {
  uint64_t centis = uint64_t(ticks) * kUnitsPerTick * 100 / kPitHz;
  DosTime t;
  t.hundredths = uint8_t(centis % 100);
  uint64_t s = centis / 100;
  if (s >= 86400) s = 86399;
  t.second = uint8_t(s % 60);
  t.minute = uint8_t((s / 60) % 60);
  t.hour = uint8_t(s / 3600);
  return t;
}

// ---- RealClock -------------------------------------------------------------

RealClock::RealClock() : startMono_(MonoMicros()) {}

uint64_t RealClock::Now() {
  int64_t us = MonoMicros() - startMono_;
  return uint64_t(us) * kPitHz / 1000000;
}

int64_t RealClock::LocalMicros() const {
  timeval tv;
  gettimeofday(&tv, nullptr);
  if (tv.tv_sec != cachedHostSecond_) {
    time_t secs = tv.tv_sec;
    tm local;
    localtime_r(&secs, &local);
    int64_t days = DaysFromCivil(local.tm_year + 1900, unsigned(local.tm_mon + 1), unsigned(local.tm_mday)) - kDays1980;
    int64_t sod = (int64_t(local.tm_hour) * 60 + local.tm_min) * 60 + local.tm_sec;
    cachedHostSecond_ = tv.tv_sec;
    cachedLocalSecond_ = days * 86400 + sod;
  }
  return cachedLocalSecond_ * 1000000 + tv.tv_usec + offsetMicros_;
}

uint32_t RealClock::Ticks() {
  int64_t us = LocalMicros();
  int64_t inDay = us - FloorDiv(us, kMicrosPerDay) * kMicrosPerDay;
  uint64_t ticks = uint64_t(inDay) * kPitHz / (kUnitsPerTick * 1000000);
  return ticks >= kTicksPerDay ? kTicksPerDay - 1 : uint32_t(ticks);
}

uint64_t RealClock::UnitsToNextTick() {
  int64_t us = LocalMicros();
  int64_t inDay = us - FloorDiv(us, kMicrosPerDay) * kMicrosPerDay;
  uint64_t units = uint64_t(inDay) * kPitHz / 1000000;
  uint64_t left = kUnitsPerTick - units % kUnitsPerTick;
  return left == 0 ? 1 : left;
}

DosDate RealClock::Date() { return DateFromDays(int32_t(FloorDiv(LocalMicros(), kMicrosPerDay))); }

DosTime RealClock::Time() {
  int64_t us = LocalMicros();
  int64_t inDay = us - FloorDiv(us, kMicrosPerDay) * kMicrosPerDay;
  int64_t centis = inDay / 10000;
  DosTime t;
  t.hundredths = uint8_t(centis % 100);
  int64_t s = centis / 100;
  t.second = uint8_t(s % 60);
  t.minute = uint8_t((s / 60) % 60);
  t.hour = uint8_t(s / 3600);
  return t;
}

bool RealClock::SetDate(const DosDate& d) {
  if (!IsValidDate(d.year, d.month, d.day)) return false;
  int64_t us = LocalMicros();
  int64_t today = FloorDiv(us, kMicrosPerDay);
  offsetMicros_ += (DaysFromDate(d.year, d.month, d.day) - today) * kMicrosPerDay;
  return true;
}

bool RealClock::SetTime(const DosTime& t) {
  if (t.hour > 23 || t.minute > 59 || t.second > 59 || t.hundredths > 99) return false;
  int64_t us = LocalMicros();
  int64_t inDay = us - FloorDiv(us, kMicrosPerDay) * kMicrosPerDay;
  int64_t want = ((int64_t(t.hour) * 60 + t.minute) * 60 + t.second) * 1000000 + int64_t(t.hundredths) * 10000;
  offsetMicros_ += want - inDay;
  return true;
}

// ---- VirtualClock ----------------------------------------------------------

namespace {
// PIT units since midnight for a time of day, rounded up so that the time
// reads back exactly.
uint64_t UnitsFromTime(const DosTime& t) {
  uint64_t centis = ((uint64_t(t.hour) * 60 + t.minute) * 60 + t.second) * 100 + t.hundredths;
  return (centis * kPitHz + 99) / 100;
}
}  // namespace

VirtualClock::VirtualClock(const DosDate& date, const DosTime& time)
    : day_(DaysFromDate(date.year, date.month, date.day)) {
  SetTime(time);
}

void VirtualClock::Advance(uint64_t units) {
  now_ += units;
  uint64_t total = uint64_t(sub_) + units;
  sub_ = uint32_t(total % kUnitsPerTick);
  uint64_t ticks = uint64_t(ticks_) + total / kUnitsPerTick;
  if (ticks >= kTicksPerDay) {
    // The BIOS flag says only "midnight passed", not how often.
    midnight_ = true;
    ticks %= kTicksPerDay;
  }
  ticks_ = uint32_t(ticks);
}

void VirtualClock::SetTicks(uint32_t ticks) {
  ticks_ = ticks % kTicksPerDay;
  sub_ = 0;
}

void VirtualClock::ConsumeMidnight() {
  if (midnight_) {
    midnight_ = false;
    ++day_;
  }
}

DosDate VirtualClock::Date() {
  ConsumeMidnight();
  return DateFromDays(day_);
}

DosTime VirtualClock::Time() {
  ConsumeMidnight();
  // The virtual clock knows the time within the tick as well.
  uint64_t units = uint64_t(ticks_) * kUnitsPerTick + sub_;
  uint64_t centis = units * 100 / kPitHz;
  DosTime t;
  t.hundredths = uint8_t(centis % 100);
  uint64_t s = std::min<uint64_t>(centis / 100, 86399);
  t.second = uint8_t(s % 60);
  t.minute = uint8_t((s / 60) % 60);
  t.hour = uint8_t(s / 3600);
  return t;
}

bool VirtualClock::SetDate(const DosDate& d) {
  if (!IsValidDate(d.year, d.month, d.day)) return false;
  day_ = DaysFromDate(d.year, d.month, d.day);
  return true;
}

bool VirtualClock::SetTime(const DosTime& t) {
  if (t.hour > 23 || t.minute > 59 || t.second > 59 || t.hundredths > 99) return false;
  uint64_t units = UnitsFromTime(t);
  ticks_ = uint32_t(std::min<uint64_t>(units / kUnitsPerTick, kTicksPerDay - 1));
  sub_ = uint32_t(units % kUnitsPerTick);
  return true;
}

}  // namespace pc

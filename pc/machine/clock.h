// The machine's one clock source: BIOS ticks since midnight, the midnight
// flag, and the DOS date and time derived from them.
#pragma once
#include <cstdint>

namespace pc {

// The 8253 timer input frequency; one BIOS tick is 65536 of these units.
inline constexpr uint64_t kPitHz = 1193180;
inline constexpr uint64_t kUnitsPerTick = 65536;
// The tick count wraps to 0 here (1800B0h), about 24 hours.
inline constexpr uint32_t kTicksPerDay = 0x1800B0;

struct DosDate {
  uint16_t year = 1980;
  uint8_t month = 1;
  uint8_t day = 1;
  uint8_t weekday = 2;  // 0 = Sunday; 1980-01-01 was a Tuesday
  friend bool operator==(const DosDate&, const DosDate&) = default;
};

struct DosTime {
  uint8_t hour = 0, minute = 0, second = 0, hundredths = 0;
  friend bool operator==(const DosTime&, const DosTime&) = default;
};

// Days since 1980-01-01 and back; weekday filled in.
int32_t DaysFromDate(uint16_t year, uint8_t month, uint8_t day);
DosDate DateFromDays(int32_t days);
bool IsValidDate(uint16_t year, uint8_t month, uint8_t day);

class Clock {
 public:
  virtual ~Clock() = default;

  // Monotonic time in PIT units since the machine started.
  virtual uint64_t Now() = 0;
  // BIOS ticks since midnight, 0 .. kTicksPerDay-1.
  virtual uint32_t Ticks() = 0;
  // The midnight flag of interrupt 1Ah (set when the count wrapped).
  virtual bool MidnightFlag() = 0;
  virtual void ClearMidnightFlag() = 0;

  // DOS's view. Reading consumes a pending midnight flag and advances the
  // date, as DOS's clock driver does.
  virtual DosDate Date() = 0;
  virtual DosTime Time() = 0;
  // Setting moves only this machine's clock, never the host's.
  virtual bool SetDate(const DosDate& d) = 0;
  virtual bool SetTime(const DosTime& t) = 0;

  // PIT units from Now() until the next tick boundary (at least 1).
  virtual uint64_t UnitsToNextTick() = 0;

  // True for the tests' clock, which only moves when told to.
  virtual bool IsVirtual() const = 0;
  // Virtual clocks: move time forward. Real clocks ignore it.
  virtual void Advance(uint64_t units) { (void)units; }
};

// Follows the host's local time (plus any offset set through DOS). Never
// misses midnight, so its flag always reads 0.
class RealClock : public Clock {
 public:
  RealClock();
  uint64_t Now() override;
  uint32_t Ticks() override;
  bool MidnightFlag() override { return false; }
  void ClearMidnightFlag() override {}
  DosDate Date() override;
  DosTime Time() override;
  bool SetDate(const DosDate& d) override;
  bool SetTime(const DosTime& t) override;
  uint64_t UnitsToNextTick() override;
  bool IsVirtual() const override { return false; }

 private:
  // Local wall time in microseconds since 1980-01-01, offset applied.
  int64_t LocalMicros() const;
  int64_t offsetMicros_ = 0;
  // The host's second (Unix time) read last and its local time in seconds
  // since 1980: the conversion to local time runs once a second, not on
  // every read.
  mutable int64_t cachedHostSecond_ = -1;
  mutable int64_t cachedLocalSecond_ = 0;
  int64_t startMono_ = 0;
};

// The tests' clock: moves only by Advance(), keeps the flag and the DOS date
// as a PC does (a program that clears the flag itself makes DOS miss a day).
class VirtualClock : public Clock {
 public:
  VirtualClock(const DosDate& date, const DosTime& time);
  uint64_t Now() override { return now_; }
  uint32_t Ticks() override { return ticks_; }
  bool MidnightFlag() override { return midnight_; }
  void ClearMidnightFlag() override { midnight_ = false; }
  DosDate Date() override;
  DosTime Time() override;
  bool SetDate(const DosDate& d) override;
  bool SetTime(const DosTime& t) override;
  uint64_t UnitsToNextTick() override { return kUnitsPerTick - sub_; }
  bool IsVirtual() const override { return true; }
  void Advance(uint64_t units) override;

  // Puts the tick count at a given value (tests of midnight and wraps).
  void SetTicks(uint32_t ticks);

 private:
  void ConsumeMidnight();
  uint64_t now_ = 0;
  uint32_t ticks_ = 0;
  uint32_t sub_ = 0;  // PIT units into the current tick
  bool midnight_ = false;
  int32_t day_ = 0;  // DOS date, days since 1980-01-01
};

// Ticks since midnight for a time of day, and back, as the BIOS counts them.
uint32_t TicksFromTime(const DosTime& t);
DosTime TimeFromTicks(uint32_t ticks);

}  // namespace pc

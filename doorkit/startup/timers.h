// The door's timers: Countdown (seconds against the time of day), TickTimer
// (BIOS ticks), and the caller's time limit with its time-left button.
#pragma once
#include <cstdint>

namespace door {

// Seconds of the day from DOS's time (0 .. 86399).
int32_t SecondsOfDay();

// Counts seconds against the time of day; survives one midnight.
class Countdown {
 public:
  struct Clock3 {
    uint8_t hour = 0, minute = 0, second = 0;
  };

  virtual ~Countdown() = default;

  // Starts now, with `limit` seconds allowed.
  virtual void Init(int32_t limit);
  // Starts at hour:minute:00 of today (or of yesterday, once past midnight).
  virtual void InitAt(uint8_t hour, uint8_t minute, int32_t limit);
  // Seconds since the start, frozen by Stop; time spent paused is left out.
  virtual int32_t Elapsed() const;
  int32_t Remaining() const { return limit - Elapsed(); }
  virtual bool Expired() const { return Elapsed() >= limit; }
  void Stop();
  // Banks the time counted so far; the clock stands until Resume.
  void Pause();
  void Resume();

  Clock3 start;
  Clock3 stopTime;
  int32_t limit = 0;
  bool running = false;
  bool paused = false;
  int32_t carried = 0;
};

// Counts BIOS ticks (the 16-bit count at 0040:006Ch), wrapping.
class TickTimer {
 public:
  virtual ~TickTimer() = default;
  virtual void Init(uint16_t ticks);
  uint16_t Elapsed() const;
  bool Expired() const { return Elapsed() >= duration; }

  uint16_t startTick = 0;
  uint16_t duration = 0;
};

// The caller's time left, and the RIP button that shows it.
class TimeLimit : public Countdown {
 public:
  static constexpr int32_t kNeverDrawn = -2257;

  void Start(int32_t seconds);
  void StartAt(uint8_t hour, uint8_t minute, int32_t seconds);
  // Puts the button at (x, y) with the given size, switches it on and makes
  // the next Refresh draw it.
  void Place(int16_t x, int16_t y, int16_t width, int16_t height);
  void ShowOn() { shown = true; }
  void ShowOff() { shown = false; }
  // Redraws the button when the value shown changed (a RIP caller only).
  void Refresh();
  // Never with unlimited time.
  bool Expired() const override;
  // Seconds of the clock (at least 1, at most `cap`) until Expired or what
  // Refresh shows can change; a wait need not look before then.
  int32_t SecondsUntilChange(int32_t cap) const;

  bool shown = false;
  int16_t x = 0, y = 0;
  int16_t height = 0, width = 0;
  int32_t lastValue = kNeverDrawn;
  bool lastInSeconds = false;  // the unit of lastValue
};

// The one time limit of the call.
TimeLimit& CallTimeLimit();

// The puzzle game's "style untouched" flag: the game sets it before each key
// wait; the time-left button clears it whenever it sends its button style,
// in the library forms whose profile says so.
bool& StyleUntouched();

// The caller's RIPscrip version against major.minor, each part compared on
// its own (2.00 does not pass a test for 1.53).
bool RipRevisionAtLeast(uint8_t major, uint8_t minor);

}  // namespace door

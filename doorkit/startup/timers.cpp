#include "doorkit/startup/timers.h"

#include <string>

#include "doorkit/rip/ripwriter.h"
#include "doorkit/startup/callinfo.h"
#include "doorkit/startup/profile.h"
#include "pc/dos/dos.h"
#include "pc/machine/machine.h"

namespace door {

namespace {

constexpr int32_t kDaySeconds = 86400;

TimeLimit g_timeLimit;
bool g_styleUntouched = false;

// The time of day as a program reads it: DOS function 2Ch, through the vector.
Countdown::Clock3 Now() {
  pc::DosTime t = pc::dos::GetTime();
  return {t.hour, t.minute, t.second};
}

int32_t Seconds(const Countdown::Clock3& c) {
  return int32_t(c.hour) * 3600 + int32_t(c.minute) * 60 + int32_t(c.second);
}

}  // namespace

int32_t SecondsOfDay() { return Seconds(Now()); }

// ---- Countdown ----

void Countdown::Init(int32_t limitSeconds) {
  start = Now();
  stopTime = start;
  limit = limitSeconds;
  running = true;
  paused = false;
  carried = 0;
}

void Countdown::InitAt(uint8_t hour, uint8_t minute, int32_t limitSeconds) {
  Init(limitSeconds);
  start = {hour, minute, 0};
}

int32_t Countdown::Elapsed() const {
  // While paused nothing more counts than what Pause banked.
  if (paused) return carried;
  int32_t d = Seconds(running ? Now() : stopTime) - Seconds(start);
  if (d < 0) d += kDaySeconds;
  return d + carried;
}

void Countdown::Stop() {
  stopTime = Now();
  running = false;
}

void Countdown::Pause() {
  if (paused) return;
  carried = Elapsed();
  paused = true;
}

void Countdown::Resume() {
  if (!paused) return;
  paused = false;
  start = Now();
}

// ---- TickTimer ----

namespace {
uint16_t TickWord() { return pc::M().PeekWord(pc::FarPtr{0x0040, 0x006C}); }
}  // namespace

void TickTimer::Init(uint16_t ticks) {
  startTick = TickWord();
  duration = ticks;
}

uint16_t TickTimer::Elapsed() const { return uint16_t(TickWord() - startTick); }

// ---- TimeLimit ----

void TimeLimit::Start(int32_t seconds) {
  *this = TimeLimit{};
  Init(seconds);
  ShowOff();
}

void TimeLimit::StartAt(uint8_t hour, uint8_t minute, int32_t seconds) {
  *this = TimeLimit{};
  InitAt(hour, minute, seconds);
  ShowOff();
}

void TimeLimit::Place(int16_t px, int16_t py, int16_t pwidth, int16_t pheight) {
  x = px;
  y = py;
  width = pwidth;
  height = pheight;
  lastValue = kNeverDrawn;
  ShowOn();
}

bool TimeLimit::Expired() const {
  if (CallInfo().unlimitedTime) return false;
  return Countdown::Expired();
}

namespace {

// What the button shows for `remaining` seconds: whole minutes rounded up,
// in the last minute quarters of a minute rounded up.
struct Shown {
  int32_t value = 0;
  bool inSeconds = false;
  friend bool operator==(const Shown&, const Shown&) = default;
};

Shown ShownFor(int32_t remaining, bool unlimited) {
  if (unlimited) return {1440, false};
  int32_t r = remaining;
  int32_t m = r / 60;
  if (m > 0) return {m + (r % 60 > 0 ? 1 : 0), false};
  int32_t s = r % 60;
  Shown v{s > 0 ? (s / 15) * 15 + 15 : 0, true};
  if (v.value == 60) v = {1, false};
  return v;
}

}  // namespace

int32_t TimeLimit::SecondsUntilChange(int32_t cap) const {
  const CallInfoRecord& ci = CallInfo();
  if (ci.unlimitedTime) return cap;
  const int32_t r = Remaining();
  const bool button = shown && ci.ripActive;
  const Shown now = ShownFor(r, false);
  for (int32_t d = 1; d < cap; ++d) {
    if (r - d <= 0) return d;
    if (button && ShownFor(r - d, false) != now) return d;
  }
  return cap;
}

void TimeLimit::Refresh() {
  if (!shown) return;
  const CallInfoRecord& ci = CallInfo();
  const auto [value, inSeconds] = ShownFor(Remaining(), ci.unlimitedTime);
  if ((value == lastValue && inSeconds == lastInSeconds) || !ci.ripActive) return;
  lastValue = value;
  lastInSeconds = inSeconds;

  std::string text = ci.unlimitedTime ? "- n/a -" : std::to_string(value) + (inSeconds ? " sec" : " min");
  bool red = inSeconds || value <= 5;
  RipFontStyle(0, 0, 1, 0);
  if (red)
    RipButtonStyle(width, height, 2, 0x8100, 0, 15, 15, 15, 8, 4, 0, 0, 0, 0, 0);
  else
    RipButtonStyle(width, height, 2, 0x8100, 0, 0, 15, 15, 8, 7, 0, 0, 0, 0, 0);
  if (Profile().timeButtonStyleUntouched) StyleUntouched() = false;
  RipButton(x, y, 0, 0, 0, 0, 0, "<>" + text);
  RipFlush();
}

TimeLimit& CallTimeLimit() { return g_timeLimit; }

bool& StyleUntouched() { return g_styleUntouched; }

bool RipRevisionAtLeast(uint8_t major, uint8_t minor) {
  const CallInfoRecord& ci = CallInfo();
  return ci.ripMajor >= major && ci.ripMinor >= minor;
}

}  // namespace door

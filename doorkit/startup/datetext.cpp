#include "doorkit/startup/datetext.h"

#include "bbsfiles/config.h"
#include "doorkit/startup/callinfo.h"

namespace door {

namespace {

// Two characters, a single digit after `pad`.
std::string Two(unsigned v, char pad) {
  v %= 100;
  std::string s;
  s += v < 10 ? pad : char('0' + v / 10);
  s += char('0' + v % 10);
  return s;
}

}  // namespace

std::string DateText(const PackedDate& d) {
  if (CallInfo().underHost && bbs::DayFirstDates())
    return Two(d.day, ' ') + "/" + Two(d.month, '0') + "/" + Two(d.year, '0');
  return Two(d.month, ' ') + "-" + Two(d.day, '0') + "-" + Two(d.year, '0');
}

std::string TimeText(uint16_t hourMinute) {
  unsigned hour = hourMinute & 0xFF, minute = hourMinute >> 8;
  if (CallInfo().underHost && bbs::TwentyFourHourClock()) return Two(hour, ' ') + ":" + Two(minute, '0');
  unsigned h12 = hour % 12 == 0 ? 12 : hour % 12;
  return Two(h12, ' ') + ":" + Two(minute, '0') + (hour < 12 ? " am" : " pm");
}

}  // namespace door

// Date and time as the high-score lists and status lines show them. Under
// the host BBS its configuration may ask for day-first dates and a 24-hour
// clock.
#pragma once
#include <cstdint>
#include <string>

#include "doorkit/files/fields.h"

namespace door {

// " 3-07-94", or day-first " 7/03/94".
std::string DateText(const PackedDate& d);
// Hour in the low byte, minute in the high byte: "12:05 am", " 1:30 pm",
// or on a 24-hour clock "13:30".
std::string TimeText(uint16_t hourMinute);

}  // namespace door

// The local status field that games write short messages into, and the
// date and time as the door shows them (the texts: doorkit/startup/datetext.h).
#pragma once
#include <cstdint>
#include <string_view>

#include "doorkit/files/fields.h"
#include "doorkit/startup/datetext.h"

namespace door {

// Where the status field lies on the local console (settable by games).
struct LocalStatusPlace {
  uint8_t column = 15, row = 23, width = 40;
};
LocalStatusPlace& LocalStatusField();
// Unit start: the field at its default place.
void StatusStart();

// Writes `text` centred in the field, the rest of the row cleared, with the
// host's video hooks swapped out (so only the operator sees it).
void ShowLocalStatus(std::string_view text);

// The system clock: year modulo 100, month, day; hour, minute.
inline void GetDate(PackedDate& d) { d = Today(); }
inline void GetTime(PackedTime& t) { t = Now(); }

}  // namespace door

/*
 * Computes small derived values for the records: a 16-bit sum over a name, a user record with its
 * defaults preset, and the message base flag taken from three check words.
 */
#include "bbsfiles/records.h"

namespace bbs {

uint16_t NameChecksum(const std::string& name) {
  uint16_t sum = 0;
  for (size_t i = 0; i < name.size() && i < 85; ++i) sum = uint16_t(sum + uint8_t(name[i]));
  return sum;
}

UserRecord UserRecord::Blank() {
  UserRecord u;
  u.Set(user::screenLength, 24);
  u.Set(user::terminalLevel, 1);
  return u;
}

void MessageBaseHeader::RecomputeCheckFlag() {
  uint16_t sum = uint16_t(Get(msgbase::check99) + Get(msgbase::check101) + Get(msgbase::check103));
  Set(msgbase::checkFlag, uint8_t(sum != 0 ? 1 : 0));
}

}  // namespace bbs

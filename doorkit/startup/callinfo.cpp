/*
 * Keeps one call record for the whole program, handed out by reference, and resets it in place so
 * held references stay valid.
 */
#include "doorkit/startup/callinfo.h"

namespace door {

namespace {
CallInfoRecord g_callInfo;
}

CallInfoRecord& CallInfo() { return g_callInfo; }

std::string UserNameFrom(std::string_view text) {
  std::string name(text.substr(0, kUserNameMax));
  for (char& c : name) {
    unsigned char u = static_cast<unsigned char>(c);
    if (u < 32 || u == 127) c = '.';
  }
  return name;
}

void ResetCallInfo() { g_callInfo = CallInfoRecord{}; }

}  // namespace door

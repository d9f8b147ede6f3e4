#include "doorkit/startup/callinfo.h"

namespace door {

namespace {
CallInfoRecord g_callInfo;
}

CallInfoRecord& CallInfo() { return g_callInfo; }

void ResetCallInfo() { g_callInfo = CallInfoRecord{}; }

}  // namespace door

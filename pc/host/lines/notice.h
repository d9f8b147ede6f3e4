// The platform's own messages about a line or a setting: one line on
// standard error and the same line in the program's log.
#pragma once
#include <string>

#include "pc/machine/machine.h"

namespace pc::host {

void Notice(Machine& m, const std::string& line);

}  // namespace pc::host

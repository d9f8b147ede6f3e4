/*
 * Writes one message to standard error, then to the machine's log.
 */
#include "pc/host/lines/notice.h"

#include <cstdio>

namespace pc::host {

void Notice(Machine& m, const std::string& line) {
  std::fprintf(stderr, "%s\n", line.c_str());
  m.Log(line);
}

}  // namespace pc::host

// A scratch copy of the built orbflip, ORBFLIP.HSC beside it.
#pragma once
#include <string>

#include "tests/support/door_process.h"

namespace kr::testing {

inline const std::string kOrbflipBinary = std::string(KR_BIN_DIR) + "/orbflip";

class OrbflipDir : public ProgramDir {
 public:
  OrbflipDir() : ProgramDir("orbflip", "ORBFLIP.HSC") {}
};

}  // namespace kr::testing

// A scratch directory holding a copy of the built orbflip, so that its
// ORBFLIP.HSC (kept beside the program) and what a test saves of its
// standard error land there too; removed afterwards.
#pragma once
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "tests/support/process.h"

namespace kr::testing {

inline const std::string kOrbflipBinary = std::string(KR_BIN_DIR) + "/orbflip";

class ProgramDir {
 public:
  ProgramDir() {
    char tmpl[] = "/tmp/kr-orbflip-proc-XXXXXX";
    dir_ = mkdtemp(tmpl);
    std::filesystem::copy_file(kOrbflipBinary, dir_ + "/orbflip");
  }
  ~ProgramDir() { std::filesystem::remove_all(dir_); }
  ProgramDir(const ProgramDir&) = delete;
  ProgramDir& operator=(const ProgramDir&) = delete;
  const std::string& dir() const { return dir_; }
  std::string program() const { return dir_ + "/orbflip"; }
  std::string stderrPath() const { return dir_ + "/stderr"; }
  std::string hiScores() const { return ReadFile(dir_ + "/ORBFLIP.HSC"); }

 private:
  std::string dir_;
};

}  // namespace kr::testing

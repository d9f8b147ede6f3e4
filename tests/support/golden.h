// Byte streams compared with the golden files in tests/golden/. With
// KR_UPDATE_GOLDEN=1 in the environment a file is written instead, and the
// test is reported skipped ("rewrote FILE"), never passed. With
// KR_GOLDEN_READ_LOG set, each file's name is added to that file as it is
// read (the test of files no test reads any more).
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace kr::testing {

inline std::string GoldenPath(const std::string& name) { return std::string(KR_SOURCE_DIR) + "/tests/golden/" + name; }

inline void NoteGoldenRead(const std::string& name) {
  if (const char* log = std::getenv("KR_GOLDEN_READ_LOG"); log && *log)
    std::ofstream(log, std::ios::app) << name << "\n";
}

// The golden file's bytes ("" when it is missing).
inline std::string ReadGoldenFile(const std::string& name) {
  NoteGoldenRead(name);
  std::ifstream f(GoldenPath(name), std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

inline void CheckGolden(const std::string& name, const std::string& bytes) {
  const std::string path = GoldenPath(name);
  if (const char* update = std::getenv("KR_UPDATE_GOLDEN"); update && std::string(update) == "1") {
    std::ofstream(path, std::ios::binary) << bytes;
    GTEST_SKIP() << "rewrote " << path;
  }
  NoteGoldenRead(name);
  std::ifstream f(path, std::ios::binary);
  ASSERT_TRUE(f) << path << " is missing; write it with KR_UPDATE_GOLDEN=1";
  std::stringstream s;
  s << f.rdbuf();
  const std::string want = s.str();
  size_t diff = 0;
  while (diff < want.size() && diff < bytes.size() && want[diff] == bytes[diff]) ++diff;
  EXPECT_EQ(bytes, want) << name << " differs from byte " << diff << ": got \"" << bytes.substr(diff, 60)
                         << "\", want \"" << want.substr(diff, 60) << "\""
                         << " (KR_UPDATE_GOLDEN=1 rewrites it)";
}

}  // namespace kr::testing

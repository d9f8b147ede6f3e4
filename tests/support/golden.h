// Byte streams compared with the golden files in tests/golden/. With
// KR_UPDATE_GOLDEN=1 in the environment the files are written instead.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace kr::testing {

inline void CheckGolden(const std::string& name, const std::string& bytes) {
  const std::string path = std::string(KR_SOURCE_DIR) + "/tests/golden/" + name;
  if (const char* update = std::getenv("KR_UPDATE_GOLDEN"); update && *update == '1') {
    std::ofstream(path, std::ios::binary) << bytes;
    return;
  }
  std::ifstream f(path, std::ios::binary);
  ASSERT_TRUE(f) << path << " is missing; write it with KR_UPDATE_GOLDEN=1";
  std::stringstream s;
  s << f.rdbuf();
  const std::string want = s.str();
  size_t diff = 0;
  while (diff < want.size() && diff < bytes.size() && want[diff] == bytes[diff]) ++diff;
  EXPECT_EQ(bytes, want) << name << " differs from byte " << diff << ": got \""
                         << bytes.substr(diff, 60) << "\", want \"" << want.substr(diff, 60) << "\"";
}

}  // namespace kr::testing

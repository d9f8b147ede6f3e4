// Every golden file is read by a test: the tests that compare with them
// run here with their reads logged, and a file nobody read (a test renamed
// or removed, a picture left over) is named.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <sstream>
#include <string>

#include "tests/support/process.h"

namespace {

namespace fs = std::filesystem;
using kr::testing::Child;
using kr::testing::ReadFile;
using kr::testing::TempDir;

// The test programs with the tests that compare with golden files.
constexpr const char* kPrograms[] = {"test_doorkit_rip", "test_orbflip", "test_gridbane", "test_tilewick"};
constexpr const char* kGoldenTests = "--gtest_filter=*Golden*:DialogTest.*";

TEST(GoldenFiles, EveryFileIsReadByATest) {
  TempDir tmp("kr-golden");
  ASSERT_FALSE(tmp.path().empty());
  const std::string log = tmp.path() + "/read";
  for (const char* program : kPrograms) {
    SCOPED_TRACE(program);
    Child::Options o;
    o.args = {std::string(KR_TEST_DIR) + "/" + program, kGoldenTests};
    o.env = {"KR_GOLDEN_READ_LOG=" + log, "KR_UPDATE_GOLDEN=0"};
    o.stderrPath = tmp.path() + "/stderr";
    Child run(std::move(o));
    ASSERT_TRUE(run.started());
    EXPECT_EQ(run.Wait(std::chrono::milliseconds(100000)), 0) << ReadFile(tmp.path() + "/stderr");
  }
  std::set<std::string> read;
  std::istringstream names(ReadFile(log));
  for (std::string name; std::getline(names, name);) read.insert(name);
  ASSERT_FALSE(read.empty()) << "no golden file read at all";
  size_t files = 0;
  for (const auto& f : fs::directory_iterator(std::string(KR_SOURCE_DIR) + "/tests/golden")) {
    const std::string name = f.path().filename().string();
    if (f.path().extension() != ".rip") continue;
    ++files;
    EXPECT_TRUE(read.count(name)) << "tests/golden/" << name << " is read by no test";
  }
  EXPECT_EQ(files, read.size()) << "a test reads a golden file that is not there";
}

}  // namespace

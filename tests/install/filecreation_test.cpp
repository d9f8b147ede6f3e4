// "File Creation Only" from the main menu: the questions, the warning and
// what is written.
#include <gtest/gtest.h>

#include "tests/install/program_fixture.h"

namespace install {
namespace {

using namespace install::testing;

class FileCreationTest : public InstallProgramTest {
 protected:
  FileCreationTest() { WriteStandardDisk(); }
  // A snapshot of every file below C:\KRBBS.
  std::map<std::string, std::vector<uint8_t>> Files() {
    std::map<std::string, std::vector<uint8_t>> m;
    const std::string home = Find("c", "KRBBS");
    if (home.empty()) return m;
    for (const auto& e : std::filesystem::recursive_directory_iterator(home))
      if (e.is_regular_file()) m[e.path().string()] = Bytes("c", e.path().string().substr(Host("c").size() + 1));
    return m;
  }
};

TEST_F(FileCreationTest, WarningQuestionsAndWhatIsWritten) {
  struct Case {
    const char* name;
    std::function<void()> before;
    std::string keys;  // after "C", the directory form and the question form
    bool warned;
    bool written;
  };
  const std::vector<Case> cases = {
      {"a destination that does not exist is created", [] {}, "", false, true},
      // An empty FILEDIR.KR2 is no list: named, then Enter.
      {"only FILEDIR.KR2: warned, Yes writes", [&] { Put("c", "KRBBS/FILEDIR.KR2", ""); }, "Y" + kEnter, true, true},
      {"Enter takes the preselected No", [&] { Put("c", "KRBBS/USER.KR2", "keep"); }, kEnter, true, false},
      {"ESC at the warning answers No", [&] { Put("c", "KRBBS/CONFIG.KR2", "keep"); }, kEsc, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(Host("c"));
    std::filesystem::create_directories(Host("c"));
    c.before();
    const auto before = Files();
    screens_.clear();
    Type("C" + kEsc + kEsc + c.keys + kEsc);
    EXPECT_EQ(RunInstall(), 0);
    const std::string warning = SeenWith("File Creation Warning");
    EXPECT_EQ(warning != "", c.warned);
    if (c.warned) {
      EXPECT_NE(warning.find("One or more of the Kestrune data files already exists in the"), std::string::npos);
      EXPECT_NE(warning.find("Do you wish to continue? "), std::string::npos);
    }
    if (c.written) {
      EXPECT_EQ(Bytes("c", "KRBBS/CONFIG.KR2").size(), 6858u);
      EXPECT_EQ(Bytes("c", "KRBBS/USER.KR2").size(), 4236u);
    } else {
      EXPECT_EQ(Files(), before);
    }
    // The choice leaves the closing screen as it was.
    EXPECT_EQ(Installer().installState, kNothingInstalled);
  }
}

TEST_F(FileCreationTest, TwiceWarnsTheSecondTimeAndAnswersPersist) {
  // First run: high-speed modem Yes, port 4, then the same choice again.
  Type("C" + kEsc);
  Press(kScanDown);
  Type("4");
  Press(kScanDown);
  Press(kScanDown);
  Type("Y" + kEsc);
  Type("C" + kEsc + kEsc + "Y" + kEsc);
  EXPECT_EQ(RunInstall(), 0);
  EXPECT_EQ(CountSeen("File Creation Warning"), 1);
  const std::vector<uint8_t> c = Bytes("c", "KRBBS/CONFIG.KR2");
  ASSERT_EQ(c.size(), 6858u);
  EXPECT_EQ(c[709], 4);
  EXPECT_EQ(c[710], 63);
  EXPECT_EQ(c[807], 1);
  EXPECT_EQ(c[808], 8);
  EXPECT_EQ(c[6320], 3);
  // The second form showed the first run's answers.
  EXPECT_GE(CountSeen(" 4. High Speed Modem? ............. Yes"), 1);
  EXPECT_EQ(Installer().answers.subboardDirectory, "C:\\KRBBS\\SUBS\\");
}

TEST_F(FileCreationTest, F1OnTheQuestionsWritesNothing) {
  Type("C" + kEsc);
  Press(kScanF1);
  Type(kEsc);
  EXPECT_EQ(RunInstall(), 0);
  EXPECT_NE(SeenWith("Line 5 - Enter the name of the directory"), "");
  EXPECT_FALSE(Exists("c", "KRBBS/CONFIG.KR2"));
}

}  // namespace
}  // namespace install

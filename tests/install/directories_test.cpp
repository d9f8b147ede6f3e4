// Directories in the full form DOS would reach them by: what the installer
// keeps of a typed destination or source.
#include "install/directories.h"

#include <gtest/gtest.h>

#include "tests/install/install_fixture.h"

namespace install {
namespace {

using namespace install::testing;

class DirectoriesTest : public InstallTest {};

TEST_F(DirectoriesTest, FullFormsFromTheCurrentDirectoryOfEachDrive) {
  fs::create_directories(Host("c", "BBS/NODE1"));
  fs::create_directories(Host("d", "work"));
  struct Case {
    std::string typed;
    std::string full;
  };
  ASSERT_EQ(RunInstaller("A:\\INSTALL.EXE", {},
                         [] {
                           ASSERT_EQ(ChangeDirectory("D:\\WORK"), 0);
                           ASSERT_EQ(ChangeDirectory("C:\\BBS\\NODE1"), 0);  // C: current
                           for (const Case& c : {
                                    Case{"C:\\KRBBS\\", "C:\\KRBBS\\"},
                                    Case{"c:\\krbbs", "C:\\KRBBS\\"},
                                    Case{"KRBBS", "C:\\BBS\\NODE1\\KRBBS\\"},
                                    Case{"C:KRBBS\\", "C:\\BBS\\NODE1\\KRBBS\\"},
                                    Case{"D:NEW", "D:\\WORK\\NEW\\"},
                                    Case{"D:", "D:\\WORK\\"},
                                    Case{"..\\..\\..\\X", "C:\\X\\"},
                                    Case{"C:\\A\\.\\B\\..\\C", "C:\\A\\C\\"},
                                    Case{"C:/srv//bbs/", "C:\\SRV\\BBS\\"},
                                    Case{"\\", "C:\\"},
                                    // A drive that is not there: as typed.
                                    Case{"Q:BBS", "Q:BBS"},
                                }) {
                             EXPECT_EQ(FullDirectory(c.typed), c.full) << c.typed;
                           }
                           // Nothing was entered or made.
                           EXPECT_EQ(CurrentDirectory(), "C:\\BBS\\NODE1\\");
                         }),
            0);
  EXPECT_FALSE(Exists("c", "BBS/NODE1/KRBBS"));
}

}  // namespace
}  // namespace install

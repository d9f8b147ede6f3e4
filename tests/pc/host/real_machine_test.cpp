// The program's own path on the real machine: the name it was started by,
// so that a symbolic link in a door directory makes that directory the
// program's, and a name that is not this program is not believed.
#include "pc/host/real_machine.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace pc::host {
namespace {

namespace fs = std::filesystem;

// A scratch directory with door/orbflip, a symbolic link to this test
// program, and other/orbflip, a copy of a different file.
class StartedPath : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/kr-started-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = fs::canonical(tmpl).string();
    exe_ = fs::read_symlink("/proc/self/exe").string();
    fs::create_directory(dir_ + "/door");
    fs::create_directory(dir_ + "/other");
    fs::create_symlink(exe_, dir_ + "/door/orbflip");
    fs::copy_file("/bin/sh", dir_ + "/other/orbflip");
    cwd_ = fs::current_path();
    const char* path = std::getenv("PATH");
    path_ = path ? path : "";
  }
  void TearDown() override {
    fs::current_path(cwd_);
    setenv("PATH", path_.c_str(), 1);
    fs::remove_all(dir_);
  }
  std::string dir_, exe_, path_;
  fs::path cwd_;
};

TEST_F(StartedPath, ALinkCountsInItsOwnDirectoryAndOtherNamesFallBackToTheExecutable) {
  fs::current_path(dir_);
  const std::string door = dir_ + "/door", other = dir_ + "/other";
  struct Case {
    std::string argv0;
    std::string path;  // PATH while looking; empty: unchanged
    std::string want;
  } cases[] = {
      {"", "", exe_},
      {"/nonexistent/orbflip", "", exe_},
      {door + "/orbflip", "", door + "/orbflip"},
      {"door/orbflip", "", door + "/orbflip"},
      {"./door/../door/orbflip", "", door + "/orbflip"},
      {"other/orbflip", "", exe_},            // another program of that name
      {"orbflip", other + ":" + door, exe_},  // PATH finds the other one first
      {"orbflip", "/nonexistent:" + door, door + "/orbflip"},
      {"orbflip", "/nonexistent::/bin", exe_},  // "" is ".", which holds no orbflip
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("argv0=" + c.argv0 + " PATH=" + c.path);
    if (!c.path.empty()) setenv("PATH", c.path.c_str(), 1);
    EXPECT_EQ(StartedProgramPath(c.argv0.c_str()), c.want);
    setenv("PATH", path_.c_str(), 1);
  }
  // An empty PATH entry is the working directory.
  fs::current_path(door);
  setenv("PATH", "/nonexistent::/bin", 1);
  EXPECT_EQ(StartedProgramPath("orbflip"), door + "/orbflip");
}

// The system's games directory holds links; one that leads to another link
// is that link, so a package can give the program a writable home. Nothing
// else about the games directory, and nothing elsewhere, changes.
TEST_F(StartedPath, ALinkToALinkInTheGamesDirectoryCountsAsTheSecondLink) {
  const std::string games = dir_ + "/games", home = dir_ + "/home", door = dir_ + "/door";
  fs::create_directory(games);
  fs::create_directory(home);
  fs::create_symlink(exe_, home + "/orbflip");
  fs::create_symlink(home + "/orbflip", games + "/orbflip");         // the package's link
  fs::create_symlink("../home/orbflip", games + "/relative");        // the same, relative
  fs::create_symlink(exe_, games + "/direct");                       // straight to the program
  fs::create_symlink(dir_ + "/other/orbflip", games + "/stranger");  // another program
  fs::create_symlink(games + "/orbflip", dir_ + "/door/viagames");   // a door directory's link
  fs::create_symlink(door + "/orbflip", dir_ + "/other/chain");      // a link to a link elsewhere
  struct Case {
    std::string argv0;
    std::string path;
    std::string want;
  } cases[] = {
      {games + "/orbflip", "", home + "/orbflip"},
      {"orbflip", "/nonexistent:" + games, home + "/orbflip"},
      {games + "/relative", "", home + "/orbflip"},
      {games + "/direct", "", games + "/direct"},
      {games + "/stranger", "", exe_},
      {door + "/viagames", "", door + "/viagames"},
      {dir_ + "/other/chain", "", dir_ + "/other/chain"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("argv0=" + c.argv0 + " PATH=" + c.path);
    if (!c.path.empty()) setenv("PATH", c.path.c_str(), 1);
    EXPECT_EQ(StartedProgramPath(c.argv0.c_str(), games), c.want);
    setenv("PATH", path_.c_str(), 1);
  }
  // Only the games directory given is one: the same links elsewhere are
  // links in their own directory.
  EXPECT_EQ(StartedProgramPath((games + "/orbflip").c_str(), dir_ + "/elsewhere"), games + "/orbflip");
}

}  // namespace
}  // namespace pc::host

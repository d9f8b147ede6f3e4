// kestrune-doordir: what it lays out in a door directory, and what it
// refuses, with stand-in programs in a scratch "installed" directory.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/process.h"

namespace {

namespace fs = std::filesystem;
using kr::testing::ReadFile;
using kr::testing::Shell;

// Gives each test its own scratch directory whose games/ holds two small shell scripts under the
// names of real door games. The doors directory is deliberately not created here, so its presence
// or absence after a run shows what the script did.
class DoorDir : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/kr-doordir-XXXXXX";
    // mkdtemp replaces the X's in place, so the template must be a writable array and not a
    // pointer to a literal.
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    from_ = dir_ + "/games";
    fs::create_directory(from_);
    for (const char* g : {"orbflip", "tilewick"}) {
      std::ofstream(from_ + "/" + g) << "#!/bin/sh\necho " << g << "\n";
      // The stream is a temporary that closes at the end of its statement, so the script is
      // complete before it gets its execute bits.
      chmod((from_ + "/" + g).c_str(), 0755);
    }
  }
  void TearDown() override { fs::remove_all(dir_); }
  // Returns what Shell gives back, which the tests compare with exit codes 0 and 1. The arguments
  // go into the command line unquoted, so a space in args separates two arguments. 2>&1 puts error
  // messages into out as well.
  int Run(const std::string& args, std::string* out = nullptr) {
    return Shell(
        "sh " + std::string(KR_SOURCE_DIR) + "/packaging/kestrune-doordir --from " + from_ + " " + args + " 2>&1", out);
  }
  // A group the user running the tests is in.
  static std::string Group() {
    std::string name;
    // The name is spliced into the middle of a command line, where a trailing newline would cut
    // the command in two.
    Shell("id -gn | tr -d '\\n'", &name);
    return name;
  }
  std::string dir_, from_;
};

TEST_F(DoorDir, LinksEveryInstalledGameAndNamesItsHighScoreFile) {
  std::string out;
  ASSERT_EQ(Run(dir_ + "/doors", &out), 0) << out;
  EXPECT_EQ(fs::read_symlink(dir_ + "/doors/orbflip"), from_ + "/orbflip");
  EXPECT_EQ(fs::read_symlink(dir_ + "/doors/tilewick"), from_ + "/tilewick");
  EXPECT_FALSE(fs::exists(dir_ + "/doors/gridbane"));  // not installed
  EXPECT_NE(out.find(dir_ + "/doors/ORBFLIP.HSC"), std::string::npos) << out;
  // The score file is not just the game's name in capitals: tilewick uses TWICK.HSC.
  EXPECT_NE(out.find(dir_ + "/doors/TWICK.HSC"), std::string::npos) << out;
  // Again: the links are renewed, a high-score file stays.
  std::ofstream(dir_ + "/doors/ORBFLIP.HSC") << "scores";
  ASSERT_EQ(Run(dir_ + "/doors orbflip", &out), 0) << out;
  EXPECT_EQ(ReadFile(dir_ + "/doors/ORBFLIP.HSC"), "scores");
}

TEST_F(DoorDir, CopiesOnRequestAndLeavesARegularFileWhenLinking) {
  std::string out;
  ASSERT_EQ(Run("--copy " + dir_ + "/doors orbflip", &out), 0) << out;
  // ReadFile follows links, so equal contents alone could not tell a copy from a link.
  EXPECT_FALSE(fs::is_symlink(dir_ + "/doors/orbflip"));
  EXPECT_EQ(ReadFile(dir_ + "/doors/orbflip"), ReadFile(from_ + "/orbflip"));
  EXPECT_EQ(access((dir_ + "/doors/orbflip").c_str(), X_OK), 0);
  ASSERT_EQ(Run(dir_ + "/doors orbflip", &out), 0) << out;
  EXPECT_FALSE(fs::is_symlink(dir_ + "/doors/orbflip"));
  EXPECT_NE(out.find("is a file, left as it is"), std::string::npos) << out;
}

TEST_F(DoorDir, RefusesWhatItCannotLayOut) {
  struct Case {
    std::string args, message;
  } cases[] = {
      {"", "usage:"},
      {"--bogus " + dir_ + "/doors", "usage:"},
      {dir_ + "/doors chess", "chess is not a door game"},
      {dir_ + "/doors gridbane", "gridbane is not there"},
      {"--group nosuchgroup " + dir_ + "/doors", "no group nosuchgroup"},
      {"--user nosuchuser " + dir_ + "/doors", "no user nosuchuser"},
      {"--bbs " + dir_ + "/nowhere " + dir_ + "/doors", dir_ + "/nowhere is not a directory"},
  };
  // The cases share one scratch directory. Checking that doors is still absent after each case
  // also proves that the next one starts from nothing.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    std::string out;
    EXPECT_EQ(Run(c.args, &out), 1);
    EXPECT_NE(out.find(c.message), std::string::npos) << out;
    EXPECT_FALSE(fs::exists(dir_ + "/doors"));  // nothing half-done
  }
  // The directory exists again but is empty, so the run fails for want of games and not for want
  // of the directory.
  fs::remove_all(from_);
  fs::create_directory(from_);
  std::string out;
  EXPECT_EQ(Run(dir_ + "/doors", &out), 1);
  EXPECT_NE(out.find("no door game in"), std::string::npos) << out;
}

TEST_F(DoorDir, HelpIsNoError) {
  std::string out;
  EXPECT_EQ(Run("--help", &out), 0);
  // rfind with position 0 can match only at the very start, which makes this a prefix test.
  EXPECT_EQ(out.rfind("usage: kestrune-doordir", 0), 0u) << out;
  EXPECT_NE(out.find("--group GROUP"), std::string::npos) << out;
}

// The door directory of a group: set-group-ID and group-writable, with the
// score files already there given to the group; --check changes nothing.
TEST_F(DoorDir, GroupLayoutAndCheck) {
  const std::string group = Group();
  std::ofstream(dir_ + "/doors.hsc");  // unrelated, untouched
  fs::create_directory(dir_ + "/doors");
  std::ofstream(dir_ + "/doors/ORBFLIP.HSC") << "scores";
  chmod((dir_ + "/doors/ORBFLIP.HSC").c_str(), 0600);
  // Neither the directory nor the score file starts with any group bits, so those found later must
  // come from the run.
  chmod((dir_ + "/doors").c_str(), 0700);
  std::string out;
  EXPECT_EQ(Run("--check --group " + group + " " + dir_ + "/doors", &out), 1);
  EXPECT_NE(out.find(dir_ + "/doors is not group-writable"), std::string::npos) << out;
  EXPECT_EQ(fs::status(dir_ + "/doors").permissions(), fs::perms::owner_all);  // left as it was

  ASSERT_EQ(Run("--group " + group + " " + dir_ + "/doors orbflip", &out), 0) << out;
  struct stat st {};
  ASSERT_EQ(stat((dir_ + "/doors").c_str(), &st), 0);
  // The mask drops the file type: 02000 is set-group-ID and 0775 the ordinary permissions.
  EXPECT_EQ(st.st_mode & 07777, 02775u) << std::oct << st.st_mode;
  ASSERT_EQ(stat((dir_ + "/doors/ORBFLIP.HSC").c_str(), &st), 0);
  // Only the group's read and write bits are checked; the rest of the mode is left open.
  EXPECT_EQ(st.st_mode & 0060, 0060u) << std::oct << st.st_mode;
  EXPECT_EQ(ReadFile(dir_ + "/doors/ORBFLIP.HSC"), "scores");
  EXPECT_EQ(Run("--check --group " + group + " " + dir_ + "/doors", &out), 0) << out;
}

}  // namespace

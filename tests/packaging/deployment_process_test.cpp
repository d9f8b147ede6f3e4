// A sysop's deployment as the README lays it out, run as the BBS's
// unprivileged users: a door directory for nodes of one user and for nodes
// of several users of one group (every node keeps its score), and the
// start-up mistakes that must end the door at once with one line: a
// descriptor the BBS did not pass, local mode without a terminal.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/node_process.h"
#include "tests/support/process.h"
#include "tests/support/unprivileged.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using kr::testing::AllSent;
using kr::testing::AsUser;
using kr::testing::Child;
using kr::testing::EnsureTestUser;
using kr::testing::NodeProcess;
using kr::testing::ReadFile;
using kr::testing::Shell;
using kr::testing::TestUser;
using kr::testing::WhyNoTestUsers;

const std::string kDoorDir = std::string(KR_SOURCE_DIR) + "/packaging/kestrune-doordir";

// The DOS path the door names a file by (C: is the host root).
std::string DosPathOf(std::string host) {
  for (char& c : host)
    if (c == '/') c = '\\';
  return "C:" + host;
}

std::vector<std::string> LinesOf(const std::string& text) {
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < text.size()) {
    const size_t end = text.find('\n', at);
    lines.push_back(text.substr(at, end == std::string::npos ? std::string::npos : end - at));
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return lines;
}

// The names in the used places of orbflip's first table (Novice).
std::multiset<std::string> NoviceNames(const std::string& file) {
  std::multiset<std::string> names;
  for (int place = 0; place < 10 && 141 + 128 * size_t(place + 1) <= file.size(); ++place) {
    const char* e = file.data() + 141 + 128 * place;
    if (uint8_t(e[0]) == 0) names.insert(std::string(e + 2, uint8_t(e[1])));
  }
  return names;
}

// A BBS on this machine: the "installed" games (orbflip is the build's
// orbflip that starts one move from the end, so a game ends at once), the
// door directory kestrune-doordir lays out, and one directory per node with
// its DOOR.SYS, every one readable by the BBS's users.
class Deployment : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const std::string why = WhyNoTestUsers(); !why.empty()) GTEST_SKIP() << why;
    char tmpl[] = "/tmp/kr-deploy-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    chmod(dir_.c_str(), 0755);
    fs::create_directory(games());
    fs::create_symlink(std::string(KR_BIN_DIR) + "/orbflip_endgame", games() + "/orbflip");
  }
  void TearDown() override {
    if (!dir_.empty()) fs::remove_all(dir_);
  }
  std::string games() const { return dir_ + "/games"; }
  std::string doors() const { return dir_ + "/doors"; }
  std::string NodeDir(int n) const {
    const std::string d = dir_ + "/node" + std::to_string(n);
    if (!fs::exists(d)) {
      fs::create_directory(d);
      chmod(d.c_str(), 0755);
      std::ofstream f(d + "/DOOR.SYS", std::ios::binary);
      f << "COM1:\r\n38400\r\n8\r\n" << n << "\r\n38400\r\nY\r\nY\r\nY\r\nY\r\nNODE " << n << "\r\n";
      for (int line = 11; line < 19; ++line) f << "x\r\n";
      f << "30\r\n";
      f.close();
      chmod((d + "/DOOR.SYS").c_str(), 0644);
    }
    return d;
  }
  int DoorDir(const std::string& args, std::string* out) {
    return Shell("sh " + kDoorDir + " --from " + games() + " " + args + " 2>&1", out);
  }
  // Node n's door as `user`, under the umask a BBS's service often has.
  std::unique_ptr<NodeProcess> StartNode(int n, const TestUser& user) {
    std::vector<std::string> args = {"-c", "umask 022; exec \"$@\"", "sh"};
    for (const std::string& a : AsUser(user, {doors() + "/orbflip"})) args.push_back(a);
    return std::make_unique<NodeProcess>("/bin/sh", args, NodeDir(n), NodeProcess::Options{});
  }
  // Node n plays its game to the end: its score goes in, the caller leaves.
  void PlayNode(int n, const TestUser& user) {
    SCOPED_TRACE("node " + std::to_string(n) + " as " + user.name);
    std::vector<std::unique_ptr<NodeProcess>> node;
    node.push_back(StartNode(n, user));
    ASSERT_TRUE(AllSent(node, "<>Your move.")) << ReadFile(NodeDir(n) + "/stderr");
    // The key wait drops what came before it: the click again until it
    // is answered.
    std::this_thread::sleep_for(200ms);
    for (int tries = 0; tries < 5 && !AllSent(node, "Novice High Scores", 3s); ++tries)
      node[0]->Send(
          "\x0b"
          "0152:0077");  // the top left square ends the game
    ASSERT_TRUE(node[0]->Has("Novice High Scores")) << ReadFile(NodeDir(n) + "/stderr");
    node[0]->HangUp();
    EXPECT_EQ(node[0]->Wait(), 1);
    // (Standard error holds the table's lines, written headless.)
    EXPECT_EQ(ReadFile(NodeDir(n) + "/stderr").find("Error"), std::string::npos) << ReadFile(NodeDir(n) + "/stderr");
  }
  std::string hiScores() const { return doors() + "/ORBFLIP.HSC"; }

  std::string dir_;
};

TEST_F(Deployment, NodesOfOneUserKeepTheirScores) {
  const auto bbs = EnsureTestUser("krtest-bbs");
  ASSERT_TRUE(bbs);
  std::string out;

  // Laid out by root for nobody in particular: it says so, and a door run
  // by the BBS's user says which file it cannot make, where and why.
  if (getuid() == 0) {
    ASSERT_EQ(DoorDir(doors() + " orbflip", &out), 0) << out;
    EXPECT_NE(out.find("set up for root"), std::string::npos) << out;
    // (This orbflip opens the file at once, as a game does once its level
    // is picked.)
    auto node = StartNode(1, *bbs);
    EXPECT_EQ(node->Wait(), 0);
    EXPECT_EQ(ReadFile(NodeDir(1) + "/stderr"),
              "Error creating " + DosPathOf(hiScores()) + " (" + hiScores() + ": Permission denied)\n");
    std::string check;
    EXPECT_EQ(DoorDir("--check --user " + bbs->name + " " + doors(), &check), 1);
    EXPECT_NE(check.find(bbs->name + " cannot write " + doors() + " (root:root drwxr-xr-x)"), std::string::npos)
        << check;
  }

  // The README's way for nodes of one user.
  ASSERT_EQ(DoorDir("--user " + bbs->name + " " + doors(), &out), 0) << out;
  EXPECT_NE(out.find(doors() + ": ready for " + bbs->name), std::string::npos) << out;
  PlayNode(1, *bbs);
  PlayNode(2, *bbs);
  EXPECT_EQ(NoviceNames(ReadFile(hiScores())), (std::multiset<std::string>{"NODE 1", "NODE 2"}));
  struct stat st {};
  ASSERT_EQ(stat(hiScores().c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, bbs->uid);
  // Laid out again (a new version installed): the scores stay.
  ASSERT_EQ(DoorDir("--user " + bbs->name + " " + doors(), &out), 0) << out;
  EXPECT_EQ(NoviceNames(ReadFile(hiScores())).size(), 2u);
}

TEST_F(Deployment, NodesOfTwoUsersOfOneGroupKeepTheirScores) {
  if (getuid() != 0) GTEST_SKIP() << "needs root to run as two users";
  const auto one = EnsureTestUser("krtest-node1", "krtest-nodes");
  const auto two = EnsureTestUser("krtest-node2", "krtest-nodes");
  ASSERT_TRUE(one && two);

  std::string out;
  ASSERT_EQ(DoorDir("--group krtest-nodes " + doors(), &out), 0) << out;
  EXPECT_NE(out.find("ready for"), std::string::npos) << out;
  EXPECT_NE(out.find("krtest-node1"), std::string::npos) << out;
  EXPECT_NE(out.find("krtest-node2"), std::string::npos) << out;

  // The first node makes the file under a umask of 022; the second, another
  // user, still writes its score into it.
  PlayNode(1, *one);
  struct stat st {};
  ASSERT_EQ(stat(hiScores().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0060, 0060u) << std::oct << st.st_mode;
  EXPECT_EQ(st.st_gid, getgrnam("krtest-nodes")->gr_gid);
  PlayNode(2, *two);
  EXPECT_EQ(NoviceNames(ReadFile(hiScores())), (std::multiset<std::string>{"NODE 1", "NODE 2"}));

  // A score file a node cannot write (someone copied one in as root) is
  // named by the check and put right by laying the directory out again.
  ASSERT_EQ(chmod(hiScores().c_str(), 0644), 0);
  ASSERT_EQ(chown(hiScores().c_str(), 0, 0), 0);
  EXPECT_EQ(DoorDir("--check --group krtest-nodes " + doors(), &out), 1);
  EXPECT_NE(out.find("krtest-node1 cannot write " + hiScores() + " (root:root -rw-r--r--)"), std::string::npos) << out;
  ASSERT_EQ(DoorDir("--group krtest-nodes " + doors(), &out), 0) << out;
  PlayNode(3, *two);
  EXPECT_EQ(NoviceNames(ReadFile(hiScores())).size(), 3u);
}

// What a door started by the BBS's user says, and how soon, when it cannot
// run as started.
struct StartCase {
  const char* what;
  std::vector<std::string> args;  // after the program
  std::vector<std::string> env;   // added
  std::string door32;             // DOOR32.SYS, when given
  std::string line;               // the one line on standard error
};

class DoorStart : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const std::string why = WhyNoTestUsers(); !why.empty()) GTEST_SKIP() << why;
    user_ = EnsureTestUser("krtest-bbs");
    ASSERT_TRUE(user_);
    // The door gets 0, 1 and 2 only, as from a BBS that passes nothing
    // else: none of what this test program was given (ctest's own pipes).
    for (int fd = 3; fd < 1024; ++fd)
      if (const int flags = fcntl(fd, F_GETFD); flags >= 0) fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
    char tmpl[] = "/tmp/kr-doorstart-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    chmod(dir_.c_str(), 0777);
  }
  void TearDown() override {
    if (!dir_.empty()) fs::remove_all(dir_);
  }
  // Runs orbflip as the BBS's user in a session of its own (no controlling
  // terminal, as a BBS or `su -c` starts it), with TERM and KRPC_ settings
  // only as `env` gives them: its exit code, standard error, and how long
  // it ran.
  // `errPath`: standard error (a file read back into `err` when empty).
  int Run(const std::vector<std::string>& args, const std::vector<std::string>& env, int in, int out, std::string* err,
          std::chrono::milliseconds* took, const std::string& errPath = "") {
    std::vector<std::string> cmd = {"/usr/bin/setsid", "/usr/bin/env", "-u", "TERM"};
    for (const char* name : {"KRPC_CONSOLE", "KRPC_COM1"}) {
      cmd.push_back("-u");
      cmd.push_back(name);
    }
    cmd.insert(cmd.end(), env.begin(), env.end());
    std::vector<std::string> door = {std::string(KR_BIN_DIR) + "/orbflip"};
    door.insert(door.end(), args.begin(), args.end());
    for (const std::string& a : AsUser(*user_, door)) cmd.push_back(a);
    Child::Options o;
    o.args = cmd;
    o.dir = dir_;
    o.stdinFd = in;
    o.stdoutFd = out;
    o.stderrPath = errPath.empty() ? dir_ + "/stderr" : errPath;
    const auto start = std::chrono::steady_clock::now();
    Child child(o);
    EXPECT_TRUE(child.started());
    const int code = child.Wait(5000ms);
    *took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    if (errPath.empty()) *err = ReadFile(dir_ + "/stderr");
    return code;
  }
  std::optional<TestUser> user_;
  std::string dir_;
};

TEST_F(DoorStart, ADescriptorTheBbsDidNotPassEndsTheDoorAtOnce) {
  // Descriptor 3 is what a BBS passes a caller's socket as; here it is not
  // passed (the program's own descriptors take the number).
  const StartCase cases[] = {
      {"DOOR32.SYS",
       {},
       {},
       "2\r\n3\r\n38400\r\nBBS\r\n1\r\nTest Caller\r\nTest\r\n10\r\n30\r\n1\r\n1\r\n",
       "ERROR: DOOR32.SYS line 2: descriptor 3 was not passed to the program"},
      {"KRPC_COM1=fd:3",
       {"-c1", "-s38400", "Test", "Caller"},
       {"KRPC_COM1=fd:3"},
       "",
       "KRPC_COM1: descriptor 3 was not passed to the program"},
      {"KRPC_COM1=fd:7",
       {"-c1", "-s38400", "Test", "Caller"},
       {"KRPC_COM1=fd:7"},
       "",
       "KRPC_COM1: descriptor 7 is not open"},
  };
  for (const StartCase& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(dir_ + "/DOOR32.SYS");
    if (!c.door32.empty()) std::ofstream(dir_ + "/DOOR32.SYS") << c.door32;
    chmod((dir_ + "/DOOR32.SYS").c_str(), 0644);
    std::string err;
    std::chrono::milliseconds took{};
    std::vector<std::string> env = c.env;
    env.push_back("KRPC_CONSOLE=none");
    EXPECT_EQ(Run(c.args, env, -1, -1, &err, &took), 1);
    EXPECT_LT(took, 2000ms);
    EXPECT_EQ(LinesOf(err), std::vector<std::string>{c.line}) << err;
  }
}

// The Kestrune BBS installed by root: its CONFIG.KR2 is there, and not the
// BBS user's to write. Not "no configuration" (which would go on to ask for
// a user name): the file, where it is, and why.
TEST_F(DoorStart, AConfigurationTheUserCannotWriteIsNamed) {
  if (getuid() == 0) {
    std::ofstream(dir_ + "/CONFIG.KR2", std::ios::binary) << std::string(6858, '\0');
    chmod((dir_ + "/CONFIG.KR2").c_str(), 0644);
  } else {
    GTEST_SKIP() << "needs root to make a file the user cannot write";
  }
  std::string err;
  std::chrono::milliseconds took{};
  EXPECT_EQ(Run({}, {"KRPC_CONSOLE=none"}, -1, -1, &err, &took), 1);
  EXPECT_EQ(LinesOf(err),
            std::vector<std::string>{"Error: Could not open CONFIG.KR2 (" + dir_ + "/CONFIG.KR2: Permission denied)"});
  // kestrune-doordir names it too, and gives it to the user.
  std::string out;
  const std::string doordir =
      "sh " + kDoorDir + " --from " + std::string(KR_BIN_DIR) + " --user " + user_->name + " --bbs " + dir_ + " ";
  EXPECT_EQ(Shell(doordir + "--check " + dir_ + "/doors orbflip 2>&1", &out), 1);
  EXPECT_NE(out.find(user_->name + " cannot write " + dir_ + "/CONFIG.KR2 (root:root -rw-r--r--)"), std::string::npos)
      << out;
  EXPECT_EQ(Shell(doordir + dir_ + "/doors orbflip 2>&1", &out), 0) << out;
  EXPECT_EQ(Run({}, {"KRPC_CONSOLE=none"}, -1, -1, &err, &took), 1);
  EXPECT_EQ(err.find("CONFIG.KR2"), std::string::npos) << err;  // now the file is read
}

TEST_F(DoorStart, LocalModeWithoutAUsableTerminalSaysWhyAndEnds) {
  // A pseudo-terminal as the sysop's login has it: its owner's, which the
  // BBS's user may not open (su bbs -c './orbflip Sysop').
  const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  const std::string pts = ptsname(master);
  const int slave = open(pts.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(slave, 0);
  std::ofstream(dir_ + "/DOOR.SYS") << "COM0:\r\n0\r\n8\r\n1\r\n0\r\nY\r\nY\r\nY\r\nY\r\nLocal Sysop\r\n";
  chmod((dir_ + "/DOOR.SYS").c_str(), 0644);

  struct Case {
    const char* what;
    std::vector<std::string> args, env;
    bool onTerminal, mayOpen;
    std::vector<std::string> lines;
    bool stderrOnTerminal = false;
  } cases[] = {
      {"the terminal is another user's",
       {"Sysop"},
       {},
       true,
       false,
       {"ERROR: No terminal for local mode: cannot open " + pts + " (Permission denied)"}},
      // As `su bbs -c` starts it: standard error is that terminal too.
      {"the terminal is another user's, standard error on it",
       {"Sysop"},
       {},
       true,
       false,
       {"ERROR: No terminal for local mode: cannot open " + pts + " (Permission denied)"},
       true},
      // Named: the setting is said to be of no use, then why the door ends.
      {"KRPC_CONSOLE names it",
       {"Sysop"},
       {"KRPC_CONSOLE=" + pts},
       false,
       false,
       {"KRPC_CONSOLE: cannot open " + pts + " (Permission denied); the screen is not shown",
        "ERROR: No terminal for local mode: cannot open " + pts + " (Permission denied)"}},
      {"KRPC_CONSOLE=none and COM0: in DOOR.SYS",
       {},
       {"KRPC_CONSOLE=none"},
       true,
       true,
       {"ERROR: No terminal for local mode: KRPC_CONSOLE is none"}},
      {"no terminal at all",
       {"Sysop"},
       {},
       false,
       true,
       {"ERROR: No terminal for local mode: standard input and output are not a terminal"}},
      {"TERM unset",
       {"Sysop"},
       {},
       true,
       true,
       {"ERROR: No terminal for local mode: TERM is not set (the type of terminal " + pts + ")"}},
      {"TERM unknown",
       {"Sysop"},
       {"TERM=vt999"},
       true,
       true,
       {"ERROR: No terminal for local mode: TERM=vt999 is a terminal type this system does not know"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
#if defined(__SANITIZE_ADDRESS__)
    // ncurses keeps the screen it began when newterm fails on an unknown
    // type, which LeakSanitizer reports at exit.
    if (std::string(c.what) == "TERM unknown") continue;
#endif
    if (!c.mayOpen && getuid() != 0) {
      std::printf("skipped \"%s\": only root can make a terminal another user may not open\n", c.what);
      continue;
    }
    // The terminal is the user's to open, or root's (mode 0620) as a
    // login's is.
    ASSERT_EQ(fchown(slave, c.mayOpen ? user_->uid : 0, -1), 0);
    ASSERT_EQ(fchmod(slave, 0620), 0);
    std::string err;
    std::chrono::milliseconds took{};
    std::vector<std::string> env = c.env;
    env.push_back("LC_ALL=C.UTF-8");
    if (std::string(c.what).rfind("TERM", 0) != 0) env.push_back("TERM=xterm");
    const int code = Run(c.args, env, c.onTerminal ? slave : -1, c.onTerminal ? slave : -1, &err, &took,
                         c.stderrOnTerminal ? pts : "");
    EXPECT_EQ(code, 1);
    EXPECT_LT(took, 2000ms);
    if (c.stderrOnTerminal) {
      // What the terminal shows (its line discipline ends lines in CR LF).
      char buf[4096];
      for (ssize_t n; (n = read(master, buf, sizeof buf)) > 0;) err.append(buf, size_t(n));
      std::erase(err, '\r');
    }
    EXPECT_EQ(LinesOf(err), c.lines) << err;
  }
  close(slave);
  close(master);
}

}  // namespace

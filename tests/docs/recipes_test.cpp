// The launch recipes, run as they stand: the real orbflip in a door
// directory laid out by kestrune-doordir, started by each recipe's example
// script with its example drop file, played by a RIPscrip caller to the
// skill menu and a move, then hung up on: exit code 1 and the high-score
// file, beside the link in the door directory, still empty.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>

#include "tests/support/door_process.h"
#include "tests/support/process.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using kr::testing::Caller;
using kr::testing::DoorProcess;
using kr::testing::Launch;
using kr::testing::ReadFile;
using kr::testing::Shell;

constexpr size_t npos = std::string::npos;
const std::string kRecipes = std::string(KR_SOURCE_DIR) + "/docs/recipes";

// A BBS's side: the door directory and a node directory holding the
// recipe's drop file.
class Recipe : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(access((std::string(KR_BIN_DIR) + "/orbflip").c_str(), X_OK), 0) << "orbflip is not built";
    char tmpl[] = "/tmp/kr-recipe-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    doors_ = dir_ + "/doors";
    node_ = dir_ + "/node1";
    fs::create_directory(node_);
    std::string out;
    ASSERT_EQ(Shell("sh " + std::string(KR_SOURCE_DIR) + "/packaging/kestrune-doordir --from " + KR_BIN_DIR + " " +
                        doors_ + " orbflip 2>&1",
                    &out),
              0)
        << out;
    ASSERT_TRUE(fs::is_symlink(doors_ + "/orbflip"));
  }
  void TearDown() override { fs::remove_all(dir_); }

  // The recipe's example script as the BBS runs it.
  Launch Script(const std::string& recipe, const std::string& script, std::vector<std::string> args) {
    for (const auto& f : fs::directory_iterator(kRecipes + "/" + recipe))
      if (f.path().extension() == ".sys") fs::copy_file(f.path(), node_ + "/" + f.path().filename().string());
    Launch l;
    l.argv = {"/bin/sh", kRecipes + "/" + recipe + "/" + script};
    l.argv.insert(l.argv.end(), args.begin(), args.end());
    l.env = {"KESTRUNE_DOORS=" + doors_};
    l.dir = dir_;
    l.stderrPath = dir_ + "/stderr";
    return l;
  }

  // The caller answers the RIPscrip query, picks Novice, clicks a square
  // and sees the computer answer.
  static void PlayAMove(Caller& c) {
    size_t at = c.WaitFor("RIP?\x1b[!\r");
    ASSERT_NE(at, npos) << c.data();
    c.Send("RIPSCRIP015400");
    ASSERT_NE(at = c.WaitFor("Select A Skill Level:", at), npos);
    ASSERT_NE(at = c.WaitFor("|#|#|#", at), npos);
    c.Send("N");
    ASSERT_NE(at = c.WaitFor("<>Your move.", at), npos);
    c.Send("\x0b" "0300:0130");  // (5, 3)
    ASSERT_NE(at = c.WaitFor("<>My move.", at), npos);
  }

  // The caller plays a move and hangs up: the door ends with code 1.
  void PlayAMoveAndHangUp(DoorProcess& door, Caller& c) {
    PlayAMove(c);
    c.HangUp();
    EXPECT_EQ(door.Wait(), 1) << Stderr();
    ExpectHighScoresUntouched();
  }

  void ExpectHighScoresUntouched() {
    const std::string hsc = ReadFile(doors_ + "/ORBFLIP.HSC");
    ASSERT_EQ(hsc.size(), 141u + 30 * 128) << "no high-score file in the door directory";
    for (int i = 0; i < 30; ++i) EXPECT_EQ(uint8_t(hsc[141 + 128 * size_t(i)]), 0xFF) << "place " << i;
  }
  std::string Stderr() { return ReadFile(dir_ + "/stderr"); }

  std::string dir_, doors_, node_;
};

// A listening socket on 127.0.0.1 at a port of the system's choice.
int ListenLoopback(int* port) {
  const int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(s, 4) != 0) return -1;
  socklen_t len = sizeof a;
  getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
  *port = ntohs(a.sin_port);
  return s;
}

// A loopback port nobody listens on at this moment.
int PortFreeNow() {
  const int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  const bool ok = bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
                  getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) == 0;
  close(s);
  return ok ? ntohs(a.sin_port) : 0;
}

// Somebody listens on 127.0.0.1:port (seen in the kernel's table, without
// connecting: a connection would be a caller).
bool Listening(int port) {
  char want[32];
  std::snprintf(want, sizeof want, "0100007F:%04X", unsigned(port));
  std::istringstream table(ReadFile("/proc/net/tcp"));
  std::string line;
  std::getline(table, line);  // the heading
  while (std::getline(table, line)) {
    std::istringstream fields(line);
    std::string slot, local, remote, state;
    fields >> slot >> local >> remote >> state;
    if (local == want && state == "0A") return true;
  }
  return false;
}

int AcceptWithin(int listener, std::chrono::milliseconds limit) {
  pollfd p{listener, POLLIN, 0};
  if (poll(&p, 1, int(limit.count())) <= 0) return -1;
  return accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
}

TEST_F(Recipe, PseudoTerminalWithALowerCaseDoorSys) {
  const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  const int slave = open(ptsname(master), O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(slave, 0);
  Launch l = Script("pty-door-sys", "orbflip.sh", {node_});
  l.stdinFd = l.stdoutFd = slave;
  l.controllingTerminal = true;
  DoorProcess door(l);
  close(slave);
  ASSERT_TRUE(door.started());
  Caller c(master, false, nullptr);
  PlayAMoveAndHangUp(door, c);
}

TEST_F(Recipe, InheritedTelnetSocketWithDoor32Sys) {
  int port = 0;
  const int listener = ListenLoopback(&port);
  ASSERT_GE(listener, 0);
  Caller c(port);
  const int line = AcceptWithin(listener, 20000ms);
  close(listener);
  ASSERT_GE(line, 0);
  Launch l = Script("inherited-socket", "orbflip.sh", {node_});
  l.inherit = {{3, line}};
  DoorProcess door(l);
  close(line);
  ASSERT_TRUE(door.started());
  PlayAMoveAndHangUp(door, c);
}

TEST_F(Recipe, DoorConnectsBackToTheBbs) {
  int port = 0;
  const int listener = ListenLoopback(&port);
  ASSERT_GE(listener, 0);
  DoorProcess door(Script("connect-back", "orbflip.sh", {node_, std::to_string(port)}));
  ASSERT_TRUE(door.started());
  const int line = AcceptWithin(listener, 20000ms);
  close(listener);
  ASSERT_GE(line, 0) << Stderr();
  Caller c(line, false, nullptr);
  PlayAMoveAndHangUp(door, c);
}

TEST_F(Recipe, StandAloneDoorServerTakesTwoCallersOneAfterTheOther) {
  if (Shell("command -v socat >/dev/null") != 0) GTEST_SKIP() << "socat is not installed";
  // socat takes the port it is given: one nobody had a moment ago. Should
  // another test take it first, socat cannot listen and ends; then another.
  int port = 0;
  std::unique_ptr<DoorProcess> server;
  for (int attempt = 0; attempt < 5 && port == 0; ++attempt) {
    const int candidate = PortFreeNow();
    server = std::make_unique<DoorProcess>(Script("door-server", "door-server.sh", {std::to_string(candidate)}));
    ASSERT_TRUE(server->started());
    kr::testing::WaitUntil([&] {
      if (Listening(candidate)) port = candidate;
      return port != 0 || server->Wait(0ms) != -1;
    });
  }
  ASSERT_NE(port, 0) << Stderr();
  for (int caller = 1; caller <= 2; ++caller) {
    SCOPED_TRACE("caller " + std::to_string(caller));
    Caller c(port);
    ASSERT_TRUE(c.connected());
    PlayAMove(c);
    c.HangUp();
    // The server's line for this caller.
    const auto end = std::chrono::steady_clock::now() + 8s;
    size_t ended = 0;
    while (std::chrono::steady_clock::now() < end) {
      const std::string err = Stderr();
      ended = 0;
      for (size_t p = err.find("left orbflip"); p != npos; p = err.find("left orbflip", p + 1)) ++ended;
      if (ended >= size_t(caller)) break;
      std::this_thread::sleep_for(20ms);
    }
    ASSERT_EQ(ended, size_t(caller)) << Stderr();
    ExpectHighScoresUntouched();
  }
  const std::string err = Stderr();
  size_t codes = 0;
  for (size_t p = err.find("exit code 1\n"); p != npos; p = err.find("exit code 1\n", p + 1)) ++codes;
  EXPECT_EQ(codes, 2u) << err;
}

}  // namespace

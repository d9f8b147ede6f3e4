// The launch recipes, run as they stand: the real games in a door
// directory laid out by kestrune-doordir, started by the launch script with
// each recipe's example drop file, played by a RIPscrip caller to the skill
// menu and a move, then hung up on: exit code 1 and the high-score file,
// beside the link in the door directory, still empty.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>

#include "tests/docs/recipe_fixture.h"

namespace {

using namespace kr::testing;
using namespace kr::testing::recipes;

// A BBS's side: the door directory and a node directory holding the
// recipe's drop file.
class Recipe : public RecipeTest {
 protected:
  void SetUp() override {
    RecipeTest::SetUp();
    node_ = MakeDir("node1");
  }

  // The launch script as the BBS runs it for `recipe`, whose example drop
  // files are in the node directory.
  Launch Script(const std::string& recipe, std::vector<std::string> args) {
    for (const auto& f : fs::directory_iterator(kRecipes + "/" + recipe))
      if (f.path().extension() == ".sys") fs::copy_file(f.path(), node_ + "/" + f.path().filename().string());
    Launch l;
    l.argv = {doors_ + "/kestrune-door.sh"};
    l.argv.insert(l.argv.end(), args.begin(), args.end());
    l.argv = AsBbsUser(l.argv);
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
    ASSERT_NE(at = TypeUntil(c, "N", "<>Your move.", at), npos);
    c.Send(
        "\x0b"
        "0300:0130");  // (5, 3)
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

  std::string node_;
};

TEST_F(Recipe, PseudoTerminalWithALowerCaseDoorSys) {
  Pty pty(80, 25);
  ASSERT_TRUE(pty.ok());
  // Both directories relative to the BBS's working directory.
  Launch l = Script("pty-door-sys", {"orbflip", "doors", "node1"});
  l.stdinFd = l.stdoutFd = pty.slave;
  l.controllingTerminal = true;
  DoorProcess door(l);
  pty.CloseSlave();
  ASSERT_TRUE(door.started());
  Caller c(pty.TakeMaster(), false, nullptr);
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
  Launch l = Script("inherited-socket", {"orbflip", doors_, node_});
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
  DoorProcess door(Script("connect-back", {"orbflip", doors_, node_, std::to_string(port)}));
  ASSERT_TRUE(door.started());
  const int line = AcceptWithin(listener, 20000ms);
  close(listener);
  ASSERT_GE(line, 0) << Stderr();
  Caller c(line, false, nullptr);
  PlayAMoveAndHangUp(door, c);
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

TEST_F(Recipe, StandAloneDoorServerTakesTwoCallersOneAfterTheOther) {
  if (Shell("command -v socat >/dev/null") != 0) GTEST_SKIP() << "socat is not installed";
  // socat takes the port it is given: one nobody had a moment ago. Should
  // another test take it first, socat cannot listen and ends; then another.
  int port = 0;
  std::unique_ptr<DoorProcess> server;
  for (int attempt = 0; attempt < 5 && port == 0; ++attempt) {
    const int candidate = PortFreeNow();
    Launch l;
    l.argv = AsBbsUser({"/bin/sh", kRecipes + "/door-server/door-server.sh", std::to_string(candidate)});
    l.env = {"KESTRUNE_DOORS=" + doors_};
    l.dir = dir_;
    l.stderrPath = dir_ + "/stderr";
    server = std::make_unique<DoorProcess>(l);
    ASSERT_TRUE(server->started());
    WaitUntil([&] {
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

// What the launch script says when the BBS's door entry is wrong: one line
// on standard error and exit code 1, the same line in the door log when the
// door directory is there to hold it, and no game started.
TEST_F(Recipe, LaunchScriptNamesWhatIsWrongWithItsArguments) {
  MakeDir("empty");
  struct Case {
    std::vector<std::string> args;
    std::string message;
    bool logged;
  } cases[] = {
      {{"orbflip", "doors"}, "usage: kestrune-door.sh GAME DOOR_DIRECTORY DROP_FILE_DIRECTORY [PORT]", false},
      {{"orbflip", "doors", "node1", "2323", "x"}, "usage: kestrune-door.sh", false},
      {{"orbflip", "nowhere", "node1"}, "no door directory nowhere", false},
      {{"chess", "doors", "node1"}, "\"chess\" is not a door game (orbflip, gridbane or tilewick)", true},
      {{"../bin/sh", "doors", "node1"}, "is not a door game", true},
      {{"orbflip", "doors", "node9"}, "no drop-file directory node9", true},
      {{"gridbane", "empty", "node1"}, "no gridbane in " + dir_ + "/empty", false},
      {{"orbflip", "doors", "node1", "23a"}, "port \"23a\" is not a number from 1 to 65535", true},
      {{"orbflip", "doors", "node1", "0"}, "port \"0\" is not a number", true},
      {{"orbflip", "doors", "node1", "65536"}, "port \"65536\" is not a number", true},
      {{"orbflip", "doors", "node1", ""}, "port \"\" is not a number", true},
  };
  for (const Case& t : cases) {
    std::string shown;
    for (const std::string& a : t.args) shown += " [" + a + "]";
    SCOPED_TRACE(shown);
    fs::remove(doors_ + "/kestrune.log");
    DoorProcess script(Script("pty-door-sys", t.args));
    ASSERT_TRUE(script.started());
    EXPECT_EQ(script.Wait(), 1);
    const std::string err = Stderr();
    EXPECT_EQ(err.rfind("kestrune-door.sh: ", 0), 0u) << err;
    EXPECT_NE(err.find(t.message), npos) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    const std::string log = ReadFile(doors_ + "/kestrune.log");
    if (t.logged) {
      EXPECT_NE(log.find(err.substr(0, err.size() - 1)), npos) << "the same line: " << log;
    } else {
      EXPECT_EQ(log, "");
    }
    EXPECT_FALSE(fs::exists(doors_ + "/ORBFLIP.HSC")) << "a game started";
    fs::remove(node_ + "/door.sys");
  }
}

}  // namespace

// orbflip started as today's Linux BBSes start it: with a DOOR32.SYS whose
// handle a BBS could not fill (-1) and a connect-back setting; on a
// pass-through socket whose telnet the BBS has negotiated (Synchronet's
// native socket doors); with a stale DOOR.SYS naming a line that is not
// there; headless, showing its high-score table; and several nodes writing
// one door log.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/games/orbflip/program_dir.h"
#include "tests/support/door_process.h"
#include "tests/support/node_process.h"
#include "tests/support/process.h"

namespace {

using namespace std::chrono_literals;
using kr::testing::Caller;
using kr::testing::DoorProcess;
using kr::testing::Launch;
using kr::testing::NodeProcess;
using kr::testing::ReadFile;
using ProgramDir = kr::testing::OrbflipDir;
namespace fs = std::filesystem;

constexpr size_t npos = std::string::npos;
const std::string kEndgame = std::string(KR_BIN_DIR) + "/orbflip_endgame";

// A listening loopback socket on a free port, as a BBS that waits for its
// door to connect back.
class Listener {
 public:
  Listener() {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    listen(fd_, 1);
    socklen_t len = sizeof a;
    getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
  }
  ~Listener() { close(fd_); }
  int port() const { return port_; }
  // The connection that came within the limit, or -1.
  int Accept(std::chrono::milliseconds limit = 10000ms) {
    pollfd p{fd_, POLLIN, 0};
    if (poll(&p, 1, int(limit.count())) <= 0) return -1;
    return accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
  }

 private:
  int fd_ = -1;
  int port_ = 0;
};

// Two ends of one loopback TCP connection: Synchronet's pass-through socket
// (the BBS keeps one end and speaks telnet with the caller itself).
std::pair<int, int> LoopbackPair() {
  Listener l;
  const int out = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(uint16_t(l.port()));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(out, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return {-1, -1};
  return {l.Accept(), out};
}

// DOOR32.SYS as a BBS writes it: comm type, handle, baud rate, BBS, user
// record, real name, alias, security, minutes, emulation, node.
std::string Door32Sys(const std::string& comm, const std::string& handle, const char* eol) {
  std::string out;
  for (const std::string& line :
       {comm, handle, std::string("115200"), std::string("Synchronet 3.22a"), std::string("7"), std::string("Jane Doe"),
        std::string("JD"), std::string("20"), std::string("30"), std::string("1"), std::string("2")})
    out += line + eol;
  return out;
}

// A RIPscrip caller on `c` plays one move from the skill menu on and
// quits; the door's exit code (-2 when a step did not come). Keys sent
// while the door is still on its way to a key wait are dropped, so each
// is sent again until its answer shows.
int PlayAMoveAndQuit(Caller& c, DoorProcess& door) {
  size_t at = c.WaitFor("RIP?\x1b[!\r");
  if (at == npos) return -2;
  c.Send("RIPSCRIP015400");
  if ((at = c.WaitFor("|#|#|#", at)) == npos) return -2;
  auto step = [&](const std::string& key, const std::string& answer) {
    for (int tries = 0; tries < 5; ++tries) {
      c.Send(key);
      if (size_t p = c.WaitFor(answer, at, 2000ms); p != npos) {
        at = p;
        return true;
      }
    }
    return false;
  };
  std::this_thread::sleep_for(100ms);
  if (!step("N", "<>Your move.")) return -2;
  std::this_thread::sleep_for(100ms);
  if (!step("\x0b"
            "0300:0130",
            "<>My move."))
    return -2;  // (5, 3)
  if ((at = c.WaitFor("<>Your move.", at)) == npos) return -2;
  std::this_thread::sleep_for(100ms);
  if (!step("\x1b", "Abort this Game?")) return -2;
  if (!step("Y", "Novice High Scores")) return -2;
  std::this_thread::sleep_for(100ms);
  c.Send("\x1b");
  return door.Wait();
}

// A door of `d` started with `argv` and `env`, no terminal, standard error
// kept.
Launch DoorOf(const ProgramDir& d, std::vector<std::string> args, std::vector<std::string> env) {
  Launch l;
  l.argv = {d.program()};
  l.argv.insert(l.argv.end(), args.begin(), args.end());
  l.env = std::move(env);
  l.env.push_back("KRPC_CONSOLE=none");
  l.dir = d.dir();
  l.stderrPath = d.stderrPath();
  return l;
}

// ENiGMA½ cannot pass a descriptor: its DOOR32.SYS holds -1, and the door
// connects back to the port its script names.
TEST(OrbflipBbs, Door32SysWithHandleMinusOnePlaysOverAConnectBackSetting) {
  ProgramDir d;
  std::ofstream(d.dir() + "/DOOR32.SYS", std::ios::binary) << Door32Sys("2", "-1", "\r\n");
  Listener bbs;
  DoorProcess door(DoorOf(d, {"-p" + d.dir()}, {"KRPC_COM1=connect:127.0.0.1:" + std::to_string(bbs.port())}));
  ASSERT_TRUE(door.started());
  const int fd = bbs.Accept();
  ASSERT_GE(fd, 0) << ReadFile(d.stderrPath());
  Caller c(fd, false, nullptr);
  EXPECT_EQ(PlayAMoveAndQuit(c, door), 0) << ReadFile(d.stderrPath());
  EXPECT_EQ(ReadFile(d.stderrPath()), "");
}

TEST(OrbflipBbs, Door32SysWithHandleMinusOneAndNoSettingIsRefused) {
  ProgramDir d;
  std::ofstream(d.dir() + "/DOOR32.SYS", std::ios::binary) << Door32Sys("2", "-1", "\r\n");
  DoorProcess door(DoorOf(d, {"-p" + d.dir()}, {}));
  EXPECT_EQ(door.Wait(), 1);
  EXPECT_EQ(ReadFile(d.stderrPath()), "ERROR: DOOR32.SYS line 2: handle \"-1\" is not a number from 0 to 2147483647\n");
}

// Synchronet's native socket door: descriptors 0-2 are /dev/null or pipes,
// the caller is descriptor 13, a raw pass-through connection (Synchronet
// does the telnet and doubles every IAC), and DOOR32.SYS (LF-ended) still
// says telnet. Whether the sysop names the line (fd:13) or leaves it to the
// drop file, the caller gets no telnet command and no padded CR before the
// first screen, and plays.
TEST(OrbflipBbs, SynchronetPassThroughSocketGetsNoTelnetOfTheDoor) {
  for (bool setting : {true, false}) {
    SCOPED_TRACE(setting ? "KRPC_COM1=fd:13" : "the DOOR32.SYS handle alone");
    ProgramDir d;
    const std::string temp = d.dir() + "/temp";
    fs::create_directory(temp);
    std::ofstream(temp + "/DOOR32.SYS", std::ios::binary) << Door32Sys("2", "13", "\n");
    auto [door13, bbsEnd] = LoopbackPair();
    ASSERT_GE(door13, 0);
    std::vector<std::string> env = {"SBBSNODE=" + temp + "/", "SBBSNNUM=2", "TERM=pc3"};
    if (setting) env.push_back("KRPC_COM1=fd:13");
    Launch l = DoorOf(d, {"-p" + temp}, env);
    l.inherit = {{13, door13}};
    DoorProcess door(l);
    ASSERT_TRUE(door.started());
    close(door13);
    Caller c(bbsEnd, false, nullptr);
    ASSERT_NE(c.WaitFor("RIP?\x1b[!\r"), npos) << ReadFile(d.stderrPath());
    EXPECT_EQ(c.data().rfind("RIP?", 0), 0u) << "the first bytes: " << c.data().substr(0, 20);
    EXPECT_EQ(PlayAMoveAndQuit(c, door), 0) << ReadFile(d.stderrPath());
    const std::string before = c.data().substr(0, c.data().find("Select A Skill Level:"));
    EXPECT_EQ(before.find('\xFF'), npos);
    EXPECT_EQ(before.find(std::string("\r\0", 2)), npos);
  }
}

// A DOOR.SYS left behind by a stdio door names COM1, and the door runs with
// /dev/null as standard input: it says so in one line, at once.
TEST(OrbflipBbs, ALineGoneAtOnceIsSaidInOneLine) {
  ProgramDir d;
  std::ofstream f(d.dir() + "/DOOR.SYS", std::ios::binary);
  f << "COM1:\n38400\n8\n1\n38400\nY\nY\nY\nY\nJane Doe\n";
  for (int line = 11; line < 19; ++line) f << "x\n";
  f << "30\n";
  f.close();
  Launch l;
  l.argv = {d.program(), "-p" + d.dir()};
  l.dir = d.dir();
  l.stderrPath = d.stderrPath();
  const auto start = std::chrono::steady_clock::now();
  DoorProcess door(l);
  EXPECT_EQ(door.Wait(), 1);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
  const std::string err = ReadFile(d.stderrPath());
  EXPECT_EQ(err,
            "ERROR: the caller's line COM1 (KRPC_COM1 unset: standard input/output, /dev/null) ended at once, "
            "before the door showed anything\n");
}

// A headless door's standard error (a BBS's log) gets messages, not the
// rows of the high-score table it shows the caller.
TEST(OrbflipBbs, HeadlessHighScoreTableStaysOffStandardError) {
  ASSERT_EQ(access(kEndgame.c_str(), X_OK), 0) << kEndgame << " is not built";
  ProgramDir d;
  const std::string program = d.dir() + "/orbflip_endgame";
  fs::copy_file(kEndgame, program);
  std::ofstream f(d.dir() + "/DOOR.SYS", std::ios::binary);
  f << "COM1:\r\n38400\r\n8\r\n1\r\n38400\r\nY\r\nY\r\nY\r\nY\r\nNODE ONE\r\n";
  for (int line = 11; line < 19; ++line) f << "x\r\n";
  f << "30\r\n";
  f.close();
  NodeProcess node(program, {}, d.dir(), {});
  const auto waitFor = [&](const std::string& text) {
    const auto end = std::chrono::steady_clock::now() + 20s;
    while (!node.Has(text) && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(10ms);
    return node.Has(text);
  };
  ASSERT_TRUE(waitFor("<>Your move.")) << ReadFile(d.dir() + "/stderr");
  for (int tries = 0; tries < 5 && !node.Has("<>My move."); ++tries) {
    std::this_thread::sleep_for(200ms);
    node.Send(
        "\x0b"
        "0152:0077");  // the last square
    for (int i = 0; i < 100 && !node.Has("<>My move."); ++i) std::this_thread::sleep_for(10ms);
  }
  ASSERT_TRUE(waitFor("Novice High Scores"));
  ASSERT_TRUE(waitFor("NODE ONE"));  // the caller's row, on the caller's screen
  std::this_thread::sleep_for(300ms);
  node.HangUp();
  EXPECT_EQ(node.Wait(), 1);
  const std::string err = ReadFile(d.dir() + "/stderr");
  EXPECT_EQ(err.find("NODE ONE"), npos) << err;
  EXPECT_EQ(err.find("High Scores"), npos) << err;
}

// The log lines of each process, in order, from a door log: each line is
// "2026-12-21 18:44:53 <program>[<pid>]: <text>".
std::map<long, std::vector<std::string>> LogByProcess(const std::string& log, const std::string& program) {
  std::map<long, std::vector<std::string>> out;
  const std::string shape = "dddd-dd-dd dd:dd:dd ";
  std::stringstream s(log);
  for (std::string l; std::getline(s, l);) {
    bool stamp = l.size() > shape.size();
    for (size_t i = 0; stamp && i < shape.size(); ++i)
      stamp = shape[i] == 'd' ? std::isdigit(uint8_t(l[i])) != 0 : l[i] == shape[i];
    const size_t close = l.find("]: ");
    const std::string head = shape.size() < l.size() ? l.substr(shape.size(), program.size() + 1) : "";
    if (!stamp || head != program + "[" || close == npos) {
      ADD_FAILURE() << "not a whole log line: " << l;
      continue;
    }
    const size_t open = shape.size() + program.size() + 1;
    out[std::stol(l.substr(open, close - open))].push_back(l.substr(close + 3));
  }
  return out;
}

// Two nodes at once write one log: one caller quits, the other hangs up;
// a third node's drop file is bad. Each run reads start, messages, end.
TEST(OrbflipBbs, DoorLogOfTwoNodesAtOnceAndAStartUpError) {
  ProgramDir d;
  const std::string log = d.dir() + "/doors.log";
  std::vector<std::unique_ptr<NodeProcess>> nodes;
  for (int n = 1; n <= 3; ++n) {
    const std::string dir = d.dir() + "/node" + std::to_string(n);
    fs::create_directory(dir);
    std::ofstream f(dir + "/DOOR.SYS", std::ios::binary);
    f << "COM1:\r\n"
      << (n == 3 ? "9999" : "38400") << "\r\n8\r\n"
      << n << "\r\n38400\r\nY\r\nY\r\nY\r\nY\r\nNODE " << n << "\r\n";
    for (int line = 11; line < 19; ++line) f << "x\r\n";
    f << "30\r\n";
    f.close();
    nodes.push_back(std::make_unique<NodeProcess>(d.program(), std::vector<std::string>{"-p" + dir}, dir,
                                                  NodeProcess::Options{.env = {"KRPC_LOG=" + log}}));
  }
  std::vector<std::unique_ptr<NodeProcess>> playing;
  playing.push_back(std::move(nodes[0]));
  playing.push_back(std::move(nodes[1]));
  ASSERT_TRUE(kr::testing::AllSent(playing, "Select A Skill Level:"));
  NodeProcess& quits = *playing[0];
  NodeProcess& hangsUp = *playing[1];
  const auto step = [](NodeProcess& n, const std::string& key, const std::string& answer) {
    for (int tries = 0; tries < 5 && !n.Has(answer); ++tries) {
      std::this_thread::sleep_for(200ms);
      n.Send(key);
      for (int i = 0; i < 150 && !n.Has(answer); ++i) std::this_thread::sleep_for(10ms);
    }
    return n.Has(answer);
  };
  ASSERT_TRUE(step(quits, "N", "<>Your move."));
  ASSERT_TRUE(step(hangsUp, "N", "<>Your move."));
  ASSERT_TRUE(step(quits, "\x1b", "Abort this Game?"));
  ASSERT_TRUE(step(quits, "Y", "Novice High Scores"));
  hangsUp.HangUp();
  std::this_thread::sleep_for(200ms);
  quits.Send("\x1b");
  EXPECT_EQ(quits.Wait(), 0);
  EXPECT_EQ(hangsUp.Wait(), 1);
  EXPECT_EQ(nodes[2]->Wait(), 1);

  const auto runs = LogByProcess(ReadFile(log), "orbflip");
  ASSERT_EQ(runs.size(), 3u) << ReadFile(log);
  std::map<int, std::vector<std::string>> byNode;
  for (const auto& [pid, lines] : runs) {
    ASSERT_FALSE(lines.empty());
    const std::string lead = "start orbflip: node ";
    ASSERT_EQ(lines.front().rfind(lead, 0), 0u) << lines.front();
    byNode[std::atoi(lines.front().c_str() + lead.size())] = lines;
  }
  ASSERT_EQ(byNode.size(), 3u);
  const std::string line = "line COM1 (KRPC_COM1 unset: standard input/output, a pipe)";
  EXPECT_EQ(byNode[1].front(),
            "start orbflip: node 1, caller \"NODE 1\", " + line + ", terminal RIPscrip 1.54, vendor 0, compat");
  EXPECT_EQ(byNode[1].back(), "exit 0: quit");
  EXPECT_EQ(byNode[1].size(), 2u);
  EXPECT_EQ(byNode[2].front(),
            "start orbflip: node 2, caller \"NODE 2\", " + line + ", terminal RIPscrip 1.54, vendor 0, compat");
  EXPECT_EQ(byNode[2].back(), "exit 1: hang-up");
  EXPECT_EQ(byNode[2].size(), 2u);
  // Its name comes after the speeds it could not read.
  EXPECT_EQ(byNode[3],
            (std::vector<std::string>{"start orbflip: node 3, caller not known, " + line + ", terminal not known",
                                      "ERROR: Invalid baud rate 9999", "exit 1: error"}));
}

}  // namespace

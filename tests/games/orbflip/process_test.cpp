// The real orbflip binary: played by the sysop in a pseudo-terminal under
// tmux, and by a caller over a loopback telnet connection, with and without
// a RIPscrip terminal, and a caller who hangs up mid-game.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "tests/games/orbflip/program_dir.h"
#include "tests/support/process.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

using namespace std::chrono_literals;
using kr::testing::HaveTmux;
using kr::testing::ReadFile;
using kr::testing::Shell;
using kr::testing::Tmux;

using kr::testing::ProgramDir;
const std::string& kBinary = kr::testing::kOrbflipBinary;

TEST(OrbflipProcess, LocalGameInATerminal) {
  if (!HaveTmux()) GTEST_SKIP() << "tmux is not installed";
  ASSERT_EQ(access(kBinary.c_str(), X_OK), 0) << kBinary << " is not built";
  ProgramDir d;
  Tmux t("stty -g >modes.before; ./orbflip Test Player; echo exit=$?; stty -g >modes.after", d.dir());
  ASSERT_TRUE(t.ok());
  ASSERT_TRUE(t.WaitFor("Select A Skill Level:"));
  t.SendKeys("N");
  ASSERT_TRUE(t.WaitFor("Your move."));
  std::vector<std::string> lines = t.Lines();
  EXPECT_NE(lines[2].find("Novice"), std::string::npos) << lines[2];
  // Row 4 of the board (screen row 11) holds a white and a black piece, and
  // so does row 5; two full blocks each.
  int blocks = 0;
  for (const std::string& l : lines)
    for (size_t p = l.find("\u2588\u2588"); p != std::string::npos; p = l.find("\u2588\u2588", p + 6)) ++blocks;
  EXPECT_GE(blocks, 4);  // the four pieces (and the score boxes' samples)
  EXPECT_NE(lines[0].find("Local mode."), std::string::npos) << lines[0];
  t.SendKeys("Escape");
  ASSERT_TRUE(t.WaitFor("Abort this Game?"));
  t.SendKeys("Y");
  ASSERT_TRUE(t.WaitFor("Novice High Scores"));
  t.SendKeys("Escape");
  ASSERT_TRUE(t.WaitFor("exit="));
  EXPECT_TRUE(t.WaitFor("exit=0")) << t.Lines()[24];
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(ReadFile(d.dir() + "/modes.before"), ReadFile(d.dir() + "/modes.after"));
  EXPECT_EQ(d.hiScores().size(), 141u + 30 * 128);
}

// A telnet caller on 127.0.0.1: connects to the door's listening port,
// drops the telnet negotiation and collects what it receives.
class TelnetCaller {
 public:
  explicit TelnetCaller(int port) {
    const auto end = std::chrono::steady_clock::now() + 5s;
    while (std::chrono::steady_clock::now() < end) {
      fd_ = socket(AF_INET, SOCK_STREAM, 0);
      sockaddr_in a{};
      a.sin_family = AF_INET;
      a.sin_port = htons(uint16_t(port));
      a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      if (connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) return;
      close(fd_);
      fd_ = -1;
      std::this_thread::sleep_for(20ms);
    }
  }
  ~TelnetCaller() { HangUp(); }
  bool connected() const { return fd_ >= 0; }
  void HangUp() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }
  void Send(const std::string& bytes) {
    if (fd_ >= 0 && write(fd_, bytes.data(), bytes.size()) < 0) HangUp();
  }
  // Reads until `text` arrived after `from` (or the connection closed or
  // the time ran out); returns where it arrived, npos when it did not.
  size_t WaitFor(const std::string& text, size_t from = 0, std::chrono::milliseconds limit = 8000ms) {
    const auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
      if (size_t p = data_.find(text, from); p != std::string::npos) return p;
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
      if (left.count() <= 0 || fd_ < 0) return std::string::npos;
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, int(left.count())) <= 0) continue;
      char buf[4096];
      const ssize_t n = read(fd_, buf, sizeof buf);
      if (n <= 0) {
        HangUp();
        continue;
      }
      Take(std::string_view(buf, size_t(n)));
    }
  }
  const std::string& data() const { return data_; }

 private:
  // Telnet commands (RFC 854): IAC IAC is a data byte 255; option
  // negotiation is three bytes; a subnegotiation runs to IAC SE.
  void Take(std::string_view in) {
    for (char ch : in) {
      const uint8_t b = uint8_t(ch);
      switch (state_) {
        case kData:
          if (b == 255) state_ = kIac; else data_.push_back(ch);
          break;
        case kIac:
          if (b == 255) { data_.push_back(ch); state_ = kData; }
          else if (b >= 251 && b <= 254) state_ = kOption;
          else if (b == 250) state_ = kSub;
          else state_ = kData;
          break;
        case kOption: state_ = kData; break;
        case kSub: if (b == 255) state_ = kSubIac; break;
        case kSubIac: state_ = b == 240 ? kData : kSub; break;
      }
    }
  }
  enum { kData, kIac, kOption, kSub, kSubIac } state_ = kData;
  int fd_ = -1;
  std::string data_;
};

int FreePort() {
  const int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t len = sizeof a;
  getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
  close(s);
  return ntohs(a.sin_port);
}

// The door started for a caller on COM1 behind a telnet listener, with no
// sysop's terminal; killed if a test leaves it running.
class DoorProcess : public kr::testing::Child {
 public:
  DoorProcess(const ProgramDir& d, int port) : Child(Options_(d, port)) {}

 private:
  static Options Options_(const ProgramDir& d, int port) {
    Options o;
    o.args = {d.program(), "-c1", "-s38400", "-t30", "Test Caller"};
    o.env = {"KRPC_COM1=telnet-listen:127.0.0.1:" + std::to_string(port), "KRPC_CONSOLE=none"};
    o.dir = d.dir();
    o.stderrPath = d.dir() + "/stderr";
    return o;
  }
};

constexpr size_t npos = std::string::npos;

TEST(OrbflipProcess, RipCallerOverTelnetPlaysAMoveWithAClick) {
  ASSERT_EQ(access(kBinary.c_str(), X_OK), 0) << kBinary << " is not built";
  ProgramDir d;
  const int port = FreePort();
  DoorProcess door(d, port);
  ASSERT_TRUE(door.started());
  TelnetCaller c(port);
  ASSERT_TRUE(c.connected());
  size_t at = c.WaitFor("RIP?\x1b[!\r");
  ASSERT_NE(at, npos);
  c.Send("RIPSCRIP015400");
  ASSERT_NE(at = c.WaitFor("Select A Skill Level:", at), npos);
  ASSERT_NE(c.WaitFor("|#|#|#", at), npos);
  c.Send("N");
  ASSERT_NE(at = c.WaitFor("<>Your move.", at), npos);
  EXPECT_NE(c.data().find("\x0b$XY$"), npos);
  c.Send("\x0b" "0300:0130");  // (5, 3)
  ASSERT_NE(at = c.WaitFor("<>My move.", at), npos);
  EXPECT_NE(c.data().find("|o", at - 2000), npos);  // the flip animation came before
  ASSERT_NE(at = c.WaitFor("<>Your move.", at), npos);
  std::this_thread::sleep_for(100ms);
  c.Send("\x1b");
  ASSERT_NE(at = c.WaitFor("Abort this Game?", at), npos);
  c.Send("Y");
  ASSERT_NE(at = c.WaitFor("Novice High Scores", at), npos);
  std::this_thread::sleep_for(100ms);
  c.Send("\x1b");
  EXPECT_EQ(door.Wait(), 0) << ReadFile(d.dir() + "/stderr");
}

TEST(OrbflipProcess, TextCallerOverTelnetGetsAnsiAndPlaysWithKeys) {
  ASSERT_EQ(access(kBinary.c_str(), X_OK), 0) << kBinary << " is not built";
  ProgramDir d;
  const int port = FreePort();
  DoorProcess door(d, port);
  ASSERT_TRUE(door.started());
  TelnetCaller c(port);
  ASSERT_TRUE(c.connected());
  // Unanswered queries (two tries), then the text screen.
  size_t at = c.WaitFor("Select A Skill Level:", 0, 10000ms);
  ASSERT_NE(at, npos);
  EXPECT_EQ(c.data().find("|1U"), npos);
  c.Send("N");
  ASSERT_NE(at = c.WaitFor("Your move.", at), npos);
  EXPECT_NE(c.data().find("\x1b["), npos);
  std::this_thread::sleep_for(100ms);
  c.Send("35");  // row 3, column 5
  ASSERT_NE(at = c.WaitFor("My move.", at), npos);
  ASSERT_NE(at = c.WaitFor("Your move.", at), npos);
  std::this_thread::sleep_for(100ms);
  c.Send("\x1b");
  ASSERT_NE(at = c.WaitFor("Abort this Game?", at), npos);
  c.Send("Y");
  ASSERT_NE(at = c.WaitFor("Novice High Scores", at), npos);
  std::this_thread::sleep_for(100ms);
  c.Send("\x1b");
  EXPECT_EQ(door.Wait(), 0) << ReadFile(d.dir() + "/stderr");
  EXPECT_EQ(c.data().find("|1U"), npos);  // never RIP
}

TEST(OrbflipProcess, CarrierDropMidGameEndsWithCodeOne) {
  ASSERT_EQ(access(kBinary.c_str(), X_OK), 0) << kBinary << " is not built";
  ProgramDir d;
  const int port = FreePort();
  DoorProcess door(d, port);
  ASSERT_TRUE(door.started());
  TelnetCaller c(port);
  ASSERT_TRUE(c.connected());
  size_t at = c.WaitFor("RIP?\x1b[!\r");
  ASSERT_NE(at, npos);
  c.Send("RIPSCRIP015400");
  ASSERT_NE(at = c.WaitFor("|#|#|#", at), npos);
  c.Send("N");
  ASSERT_NE(at = c.WaitFor("<>Your move.", at), npos);
  c.HangUp();
  EXPECT_EQ(door.Wait(), 1);
  const std::string hsc = d.hiScores();
  ASSERT_EQ(hsc.size(), 141u + 30 * 128);
  for (int i = 0; i < 30; ++i) EXPECT_EQ(uint8_t(hsc[141 + 128 * size_t(i)]), 0xFF) << "place " << i;
}

}  // namespace

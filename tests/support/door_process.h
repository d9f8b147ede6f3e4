// The real door programs in tests: a scratch copy of a program (its
// high-score file lands beside it), a door started the way a BBS starts it
// (its descriptors, environment and working directory), and the caller at
// the other end of its line, with or without telnet.
#pragma once
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "tests/support/process.h"

extern char** environ;

namespace kr::testing {

using namespace std::chrono_literals;

// A scratch directory holding a copy of the program `name` from the build,
// so that its high-score file `hiScoreFile` (kept beside the program) lands
// there too.
class ProgramDir {
 public:
  ProgramDir(const std::string& name, const std::string& hiScoreFile) : name_(name), hsc_(hiScoreFile) {
    std::string tmpl = "/tmp/kr-" + name + "-proc-XXXXXX";
    dir_ = mkdtemp(tmpl.data());
    std::filesystem::copy_file(Binary(), dir_ + "/" + name);
  }
  ~ProgramDir() { std::filesystem::remove_all(dir_); }
  ProgramDir(const ProgramDir&) = delete;
  ProgramDir& operator=(const ProgramDir&) = delete;
  std::string Binary() const { return std::string(KR_BIN_DIR) + "/" + name_; }
  const std::string& dir() const { return dir_; }
  std::string program() const { return dir_ + "/" + name_; }
  // Where a test keeps the program's standard error.
  std::string stderrPath() const { return dir_ + "/stderr"; }
  std::string hiScores() const { return ReadFile(dir_ + "/" + hsc_); }

 private:
  std::string name_, hsc_, dir_;
};

// The port a door listening on port 0 got: it says so on standard error
// ("COM1: waiting for a caller on 127.0.0.1:PORT"). 0 when it did not
// within the limit.
inline int ListenPort(const std::string& stderrPath,
                      std::chrono::milliseconds limit = std::chrono::milliseconds(20000)) {
  int port = 0;
  WaitUntil(
      [&] {
        const std::string err = ReadFile(stderrPath);
        const size_t p = err.find("waiting for a caller on ");
        const size_t colon = p == std::string::npos ? p : err.find(':', p + 24);
        if (colon != std::string::npos && err.find('\n', colon) != std::string::npos)
          port = std::atoi(err.c_str() + colon + 1);
        return port > 0;
      },
      limit);
  return port;
}

// The caller's end of a door's line.
class Caller {
 public:
  // Connects to a door listening on 127.0.0.1:port (which it already does:
  // it said so).
  explicit Caller(int port, bool telnet = true) : telnet_(telnet) {
    if (port <= 0) return;
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(uint16_t(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) HangUp();
  }
  // Takes over `fd`, already connected to the door.
  Caller(int fd, bool telnet, std::nullptr_t) : telnet_(telnet), fd_(fd) {}
  ~Caller() { HangUp(); }
  Caller(const Caller&) = delete;
  Caller& operator=(const Caller&) = delete;

  bool connected() const { return fd_ >= 0; }
  void HangUp() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }
  bool Send(const std::string& bytes) {
    if (fd_ >= 0 && !WriteAll(fd_, bytes)) HangUp();
    return fd_ >= 0;
  }
  // Reads until `text` arrived after `from` (or the line closed or the time
  // ran out); returns where it arrived, npos when it did not.
  size_t WaitFor(const std::string& text, size_t from = 0,
                 std::chrono::milliseconds limit = std::chrono::milliseconds(30000)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
      if (size_t p = data_.find(text, from); p != std::string::npos) return p;
      if (fd_ < 0) return std::string::npos;
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, int(std::max<int64_t>(left.count(), 0))) > 0) {
        char buf[4096];
        const ssize_t n = read(fd_, buf, sizeof buf);
        if (n <= 0)
          HangUp();
        else
          Take(std::string_view(buf, size_t(n)));
      } else if (left.count() <= 0) {
        return std::string::npos;
      }
    }
  }
  const std::string& data() const { return data_; }

 private:
  // Telnet commands (RFC 854): IAC IAC is a data byte 255; option
  // negotiation is three bytes; a subnegotiation runs to IAC SE.
  void Take(std::string_view in) {
    if (!telnet_) {
      data_.append(in);
      return;
    }
    for (char ch : in) {
      const uint8_t b = uint8_t(ch);
      switch (state_) {
        case kData:
          if (b == 255)
            state_ = kIac;
          else
            data_.push_back(ch);
          break;
        case kIac:
          if (b == 255) {
            data_.push_back(ch);
            state_ = kData;
          } else if (b >= 251 && b <= 254)
            state_ = kOption;
          else if (b == 250)
            state_ = kSub;
          else
            state_ = kData;
          break;
        case kOption:
          state_ = kData;
          break;
        case kSub:
          if (b == 255) state_ = kSubIac;
          break;
        case kSubIac:
          state_ = b == 240 ? kData : kSub;
          break;
      }
    }
  }
  enum { kData, kIac, kOption, kSub, kSubIac } state_ = kData;
  bool telnet_;
  int fd_ = -1;
  std::string data_;
};

// The caller of a door behind a telnet listener.
using TelnetCaller = Caller;

// How the BBS starts the door.
struct Launch {
  std::vector<std::string> argv;             // argv[0] is the program run
  std::vector<std::string> env;              // added to this process's environment
  std::string dir;                           // working directory
  std::string stderrPath;                    // standard error (default /dev/null)
  int stdinFd = -1, stdoutFd = -1;           // -1: /dev/null
  std::vector<std::pair<int, int>> inherit;  // (descriptor in the door, ours)
  bool controllingTerminal = false;          // a session of its own, standard input its terminal
};

inline const std::vector<std::string> kCallerOnCom1{"-c1", "-s38400", "-t30", "Test Caller"};

// A door in `d` for a caller on COM1 behind a telnet listener on a port of
// its own choosing (ListenPort tells it), with no sysop's terminal;
// `arguments` are the program's (by default a caller on COM1 at 38400 bps
// with 30 minutes).
inline Launch TelnetDoor(const ProgramDir& d, std::vector<std::string> extraEnv = {},
                         const std::vector<std::string>& arguments = kCallerOnCom1) {
  Launch l;
  l.argv = {d.program()};
  l.argv.insert(l.argv.end(), arguments.begin(), arguments.end());
  l.env = {"KRPC_COM1=telnet-listen:127.0.0.1:0", "KRPC_CONSOLE=none"};
  l.env.insert(l.env.end(), extraEnv.begin(), extraEnv.end());
  l.dir = d.dir();
  l.stderrPath = d.stderrPath();
  return l;
}

inline Child::Options ChildOptions(const Launch& l) {
  Child::Options o;
  o.args = l.argv;
  o.env = l.env;
  o.dir = l.dir;
  o.stderrPath = l.stderrPath;
  o.stdinFd = l.stdinFd;
  o.stdoutFd = l.stdoutFd;
  for (auto [theirs, ours] : l.inherit) o.inherit.emplace_back(ours, theirs);
  o.controllingTerminal = l.controllingTerminal;
  return o;
}

// The door's process, started as the BBS says.
class DoorProcess : public Child {
 public:
  explicit DoorProcess(const Launch& l) : Child(ChildOptions(l)) {}
  DoorProcess(const ProgramDir& d, std::vector<std::string> extraEnv = {},
              const std::vector<std::string>& arguments = kCallerOnCom1)
      : DoorProcess(TelnetDoor(d, std::move(extraEnv), arguments)) {}
};

// A door started for a telnet caller on a free port, and that caller
// connected to it.
class TelnetSession {
 public:
  explicit TelnetSession(const ProgramDir& d, std::vector<std::string> extraEnv = {},
                         const std::vector<std::string>& arguments = kCallerOnCom1)
      : door(d, std::move(extraEnv), arguments), caller(ListenPort(d.stderrPath())) {}
  bool ok() const { return door.started() && caller.connected(); }
  // Answers the RIPscrip query with `reply` and waits until the first
  // scene (the skill menu) is drawn: where it ended, npos when it did not.
  size_t AnswerRipAndWaitForMenu(const std::string& reply = "RIPSCRIP015400") {
    const size_t at = caller.WaitFor("RIP?\x1b[!\r");
    if (at == std::string::npos) return at;
    caller.Send(reply);
    return caller.WaitFor("|#|#|#", at);
  }
  // Leaves the game after `at`: ESC, the question that comes of
  // `questions` answered Y, then the closing table `table` closed with ESC.
  // Each key is typed again until its answer shows (the door's end for the
  // last). The door's exit code; -2 when a step did not come.
  int Quit(size_t at, const std::vector<std::string>& questions, const std::string& table) {
    size_t asked = std::string::npos;
    TypeUntilAnswered([&] { return caller.Send("\x1b"); },
                      [&](std::chrono::milliseconds limit) {
                        return WaitUntil(
                                   [&] {
                                     for (const std::string& q : questions)
                                       if (const size_t p = caller.WaitFor(q, at, 0ms); p != std::string::npos)
                                         asked = p;
                                     return asked != std::string::npos || !caller.connected();
                                   },
                                   limit) &&
                               asked != std::string::npos;
                      });
    if (asked == std::string::npos || (at = TypeUntil(caller, "Y", table, asked)) == std::string::npos) return -2;
    int code = -1;
    TypeUntilAnswered([&] { return caller.Send("\x1b"); },
                      [&](std::chrono::milliseconds limit) { return (code = door.Wait(limit)) != -1; });
    return code;
  }
  int Quit(size_t at, const std::string& question, const std::string& table) {
    return Quit(at, std::vector<std::string>{question}, table);
  }

  DoorProcess door;
  Caller caller;
};

}  // namespace kr::testing

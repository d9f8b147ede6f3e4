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

#include <chrono>
#include <cstdint>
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

// A loopback port nobody listens on now.
inline int FreePort() {
  const int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t len = sizeof a;
  getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
  close(s);
  return ntohs(a.sin_port);
}

// The caller's end of a door's line.
class Caller {
 public:
  // Connects to a door listening on 127.0.0.1:port, trying for 5 s.
  explicit Caller(int port, bool telnet = true) : telnet_(telnet) {
    using namespace std::chrono_literals;
    const auto end = std::chrono::steady_clock::now() + 5s;
    while (std::chrono::steady_clock::now() < end) {
      fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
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
  void Send(const std::string& bytes) {
    if (fd_ >= 0 && write(fd_, bytes.data(), bytes.size()) < 0) HangUp();
  }
  // Reads until `text` arrived after `from` (or the line closed or the time
  // ran out); returns where it arrived, npos when it did not.
  size_t WaitFor(const std::string& text, size_t from = 0,
                 std::chrono::milliseconds limit = std::chrono::milliseconds(30000)) {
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
    if (!telnet_) {
      data_.append(in);
      return;
    }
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
  bool telnet_;
  int fd_ = -1;
  std::string data_;
};

// The caller of a door behind a telnet listener.
using TelnetCaller = Caller;

// How the BBS starts the door.
struct Launch {
  std::vector<std::string> argv;  // argv[0] is the program run
  std::vector<std::string> env;   // added to this process's environment
  std::string dir;                // working directory
  std::string stderrPath;         // standard error (default /dev/null)
  int stdinFd = -1, stdoutFd = -1;  // -1: /dev/null
  std::vector<std::pair<int, int>> inherit;  // (descriptor in the door, ours)
  bool controllingTerminal = false;  // a session of its own, standard input its terminal
};

inline const std::vector<std::string> kCallerOnCom1{"-c1", "-s38400", "-t30", "Test Caller"};

// A door in `d` for a caller on COM1 behind a telnet listener on `port`,
// with no sysop's terminal; `arguments` are the program's (by default a
// caller on COM1 at 38400 bps with 30 minutes).
inline Launch TelnetDoor(const ProgramDir& d, int port, std::vector<std::string> extraEnv = {},
                         const std::vector<std::string>& arguments = kCallerOnCom1) {
  Launch l;
  l.argv = {d.program()};
  l.argv.insert(l.argv.end(), arguments.begin(), arguments.end());
  l.env = {"KRPC_COM1=telnet-listen:127.0.0.1:" + std::to_string(port), "KRPC_CONSOLE=none"};
  l.env.insert(l.env.end(), extraEnv.begin(), extraEnv.end());
  l.dir = d.dir();
  l.stderrPath = d.dir() + "/stderr";
  return l;
}

// The door's process; killed if a test leaves it running.
class DoorProcess {
 public:
  DoorProcess(const ProgramDir& d, int port, std::vector<std::string> extraEnv = {},
              const std::vector<std::string>& arguments = kCallerOnCom1)
      : DoorProcess(TelnetDoor(d, port, std::move(extraEnv), arguments)) {}
  explicit DoorProcess(const Launch& l) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) env.emplace_back(*e);
    env.insert(env.end(), l.env.begin(), l.env.end());
    std::vector<char*> envp, argv;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<std::string> args = l.argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const std::string err = l.stderrPath.empty() ? "/dev/null" : l.stderrPath;
    pid_ = fork();
    if (pid_ != 0) return;
    // The child: only async-signal-safe calls from here on.
    if (l.controllingTerminal) setsid();
    const int null = open("/dev/null", O_RDWR);
    dup2(l.stdinFd >= 0 ? l.stdinFd : null, 0);
    dup2(l.stdoutFd >= 0 ? l.stdoutFd : null, 1);
    const int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(e >= 0 ? e : null, 2);
    for (const auto& [theirs, ours] : l.inherit) dup2(ours, theirs);
    for (int fd = 3; fd < 1024; ++fd) {
      bool keep = false;
      for (const auto& in : l.inherit) keep = keep || in.first == fd;
      if (!keep) close(fd);
    }
    if (l.controllingTerminal) ioctl(0, TIOCSCTTY, 0);
    if (!l.dir.empty() && chdir(l.dir.c_str()) != 0) _exit(127);
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  ~DoorProcess() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  DoorProcess(const DoorProcess&) = delete;
  DoorProcess& operator=(const DoorProcess&) = delete;

  bool started() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }
  // The exit code, or -1 when it did not end within the limit (or by a
  // signal).
  int Wait(std::chrono::milliseconds limit = std::chrono::milliseconds(30000)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (pid_ > 0 && std::chrono::steady_clock::now() < end) {
      int st = 0;
      if (waitpid(pid_, &st, WNOHANG) == pid_) {
        pid_ = -1;
        return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return -1;
  }

 private:
  pid_t pid_ = -1;
};

// A door started for a telnet caller on a free port, and that caller
// connected to it.
class TelnetSession {
 public:
  explicit TelnetSession(const ProgramDir& d) : port_(FreePort()), door(d, port_), caller(port_) {}
  bool ok() const { return door.started() && caller.connected(); }
  // Answers the RIPscrip query with `reply` and waits until the first
  // scene (the skill menu) is drawn: where it ended, npos when it did not.
  size_t AnswerRipAndWaitForMenu(const std::string& reply = "RIPSCRIP015400") {
    const size_t at = caller.WaitFor("RIP?\x1b[!\r");
    if (at == std::string::npos) return at;
    caller.Send(reply);
    return caller.WaitFor("|#|#|#", at);
  }
  // Leaves the game after `at`: ESC, `question` answered Y, then the
  // closing table `table` closed with ESC. The door's exit code; -2 when a
  // step did not come.
  int Quit(size_t at, const std::string& question, const std::string& table) {
    std::this_thread::sleep_for(100ms);
    caller.Send("\x1b");
    if ((at = caller.WaitFor(question, at)) == std::string::npos) return -2;
    caller.Send("Y");
    if (caller.WaitFor(table, at) == std::string::npos) return -2;
    std::this_thread::sleep_for(100ms);
    caller.Send("\x1b");
    return door.Wait();
  }

 private:
  int port_;

 public:
  DoorProcess door;
  Caller caller;
};

}  // namespace kr::testing

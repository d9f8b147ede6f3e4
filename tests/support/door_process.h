// The real door programs in tests: a scratch copy of a program (its
// high-score file lands beside it), the program started for a caller on
// COM1 behind a loopback telnet listener, and that caller.
#pragma once
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>
#include <thread>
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

inline int FreePort() {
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

inline const std::vector<std::string> kCallerOnCom1{"-c1", "-s38400", "-t30", "Test Caller"};

// The door started for a caller on COM1 behind a telnet listener, with no
// sysop's terminal; killed if a test leaves it running. `arguments` are the
// program's (by default a caller on COM1 at 38400 bps with 30 minutes).
class DoorProcess {
 public:
  DoorProcess(const ProgramDir& d, int port, std::vector<std::string> extraEnv = {},
              const std::vector<std::string>& arguments = kCallerOnCom1) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) env.emplace_back(*e);
    env.push_back("KRPC_COM1=telnet-listen:127.0.0.1:" + std::to_string(port));
    env.push_back("KRPC_CONSOLE=none");
    for (std::string& e : extraEnv) env.push_back(std::move(e));
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<std::string> args{d.program()};
    args.insert(args.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 2, (d.dir() + "/stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addchdir_np(&fa, d.dir().c_str());
    if (posix_spawn(&pid_, argv[0], &fa, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&fa);
  }
  ~DoorProcess() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  // The exit code, or -1 when it did not end within the limit.
  int Wait(std::chrono::milliseconds limit = 8000ms) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (pid_ > 0 && std::chrono::steady_clock::now() < end) {
      int st = 0;
      if (waitpid(pid_, &st, WNOHANG) == pid_) {
        pid_ = -1;
        return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
      }
      std::this_thread::sleep_for(10ms);
    }
    return -1;
  }
  bool started() const { return pid_ > 0; }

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
  TelnetCaller caller;
};

}  // namespace kr::testing

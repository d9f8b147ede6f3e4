// The real orbflip binary on a caller's line as Linux BBSes run it: a
// caller whose link stalls and a BBS that hangs up, a caller who pastes a
// flood of keys, and the signals a BBS ends a door with.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/process.h"

namespace {

using namespace std::chrono_literals;
using kr::testing::Child;
using kr::testing::ReadFile;

const std::string kBinary = std::string(KR_BIN_DIR) + "/orbflip";
constexpr size_t npos = std::string::npos;

// A scratch directory for the program's high-score file and standard error.
class ScratchDir {
 public:
  ScratchDir() {
    char tmpl[] = "/tmp/kr-orbflip-line-XXXXXX";
    dir_ = mkdtemp(tmpl);
    std::filesystem::copy_file(kBinary, dir_ + "/orbflip");
  }
  ~ScratchDir() { std::filesystem::remove_all(dir_); }
  const std::string& dir() const { return dir_; }
  std::string program() const { return dir_ + "/orbflip"; }
  std::string stderrPath() const { return dir_ + "/stderr"; }

 private:
  std::string dir_;
};

// The caller's end of a socket pair whose other end is the door's standard
// input and output.
class Caller {
 public:
  Caller() {
    int sv[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) return;
    fd_ = sv[0];
    door_ = sv[1];
  }
  ~Caller() {
    Close();
    if (door_ >= 0) close(door_);
  }
  int doorEnd() const { return door_; }
  // The door has its own copy now.
  void Release() {
    close(door_);
    door_ = -1;
  }
  // Small buffers, so that a caller who stops reading blocks the door soon.
  void SmallBuffers() {
    int small = 4096;
    for (int fd : {fd_, door_}) {
      setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
      setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    }
  }
  void Close() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }
  // Sends everything, reading (and keeping) what comes meanwhile so the
  // door never blocks on us.
  bool Send(const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
      pollfd p{fd_, POLLOUT | POLLIN, 0};
      if (poll(&p, 1, 10000) <= 0) return false;
      if (p.revents & POLLIN) Take();
      if (p.revents & POLLOUT) {
        ssize_t n = write(fd_, bytes.data() + done, bytes.size() - done);
        if (n <= 0) return false;
        done += size_t(n);
      }
    }
    return true;
  }
  // Sends without reading; false when the door stopped taking bytes.
  bool SendNoRead(const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
      pollfd p{fd_, POLLOUT, 0};
      if (poll(&p, 1, 2000) <= 0) return false;
      ssize_t n = write(fd_, bytes.data() + done, bytes.size() - done);
      if (n <= 0) return false;
      done += size_t(n);
    }
    return true;
  }
  size_t WaitFor(const std::string& text, size_t from = 0, std::chrono::milliseconds limit = 10000ms) {
    const auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
      if (size_t p = data_.find(text, from); p != npos) return p;
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
      if (left.count() <= 0 || fd_ < 0) return npos;
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, int(left.count())) > 0 && !Take()) Close();
    }
  }
  // Bytes the door sent that wait unread in our socket.
  int Unread() const {
    int n = 0;
    ioctl(fd_, FIONREAD, &n);
    return n;
  }
  const std::string& data() const { return data_; }

 private:
  bool Take() {
    char buf[65536];
    ssize_t n = read(fd_, buf, sizeof buf);
    if (n <= 0) return false;
    data_.append(buf, size_t(n));
    return true;
  }
  int fd_ = -1, door_ = -1;
  std::string data_;
};

struct Door {
  ScratchDir dir;
  Caller caller;
  std::unique_ptr<Child> child;

  explicit Door(std::vector<std::string> options = {}, std::vector<std::string> env = {}, bool small = false) {
    if (small) caller.SmallBuffers();
    Child::Options o;
    o.args = {dir.program(), "-s38400", "-t30"};
    if (options.empty()) options = {"-c1"};
    for (std::string& a : options) o.args.push_back(a);
    o.args.push_back("Test Caller");
    o.env = std::move(env);
    o.env.push_back("KRPC_CONSOLE=none");
    o.dir = dir.dir();
    o.stdinFd = o.stdoutFd = caller.doorEnd();
    o.stderrPath = dir.stderrPath();
    child = std::make_unique<Child>(std::move(o));
    caller.Release();
  }
  // Answers the terminal query as a RIPscrip terminal and starts a Novice
  // game; where the board's prompt arrived, npos when it did not.
  size_t StartGame() {
    size_t at = caller.WaitFor("RIP?\x1b[!\r");
    if (at == npos || !caller.Send("RIPSCRIP015400")) return npos;
    if ((at = caller.WaitFor("|#|#|#", at)) == npos || !caller.Send("N")) return npos;
    return caller.WaitFor("<>Your move.", at);
  }
  std::string Stderr() const { return ReadFile(dir.stderrPath()); }
};

double SecondsSince(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

// A caller whose link stalls: the door's output backs up into every buffer
// on the way, then the BBS sends SIGHUP. Whatever the back end, the door
// throws the output away and ends with code 1.
TEST(OrbflipLine, HangupWhileTheCallersOutputIsBackedUpEndsTheDoor) {
  ASSERT_EQ(access(kBinary.c_str(), X_OK), 0) << kBinary << " is not built";
  struct Case {
    const char* name;
    std::vector<std::string> options, env;
  };
  const Case cases[] = {
      {"UART", {"-c1"}, {}},
      {"UART, no output buffering", {"-c1", "-o"}, {}},
      {"UART, hardware flow control", {"-c1", "-l"}, {}},
      {"FOSSIL", {"-f1"}, {}},
      {"Digiboard", {"-d1"}, {"KRPC_INT14=digiboard"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Door door(c.options, c.env, true);
    ASSERT_TRUE(door.child->started());
    ASSERT_NE(door.StartGame(), npos) << door.Stderr();
    // Redraws the caller never reads: far more than the line's buffers hold.
    ASSERT_TRUE(door.caller.SendNoRead(std::string(80, '\x17')));
    // Backed up: nothing more arrives in our socket for a while.
    int unread = -1;
    for (int still = 0; still < 5;) {
      std::this_thread::sleep_for(100ms);
      const int now = door.caller.Unread();
      still = now == unread ? still + 1 : 0;
      unread = now;
    }
    ASSERT_GT(unread, 0);
    const auto t0 = std::chrono::steady_clock::now();
    door.child->Signal(SIGHUP);
    EXPECT_EQ(door.child->Wait(5000ms), 1) << door.Stderr();
    std::printf("[ %s ] SIGHUP to exit with the output backed up: %.0f ms\n", c.name, SecondsSince(t0) * 1000);
  }
}

}  // namespace

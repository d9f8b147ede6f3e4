// Endpoints that involve the process itself, run in a child: standard
// input/output on a terminal, and the wait for a caller ended by signals.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cctype>
#include <string>

#include "lines_fixture.h"

namespace pc::host {
namespace {

using testing::LineRig;

// Reads from `fd` until `n` bytes came or a second passed.
std::string ReadFor(int fd, size_t n) {
  std::string got;
  for (int i = 0; i < 100 && got.size() < n; ++i) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 10) <= 0) continue;
    char buf[256];
    ssize_t k = read(fd, buf, sizeof buf);
    if (k > 0) got.append(buf, size_t(k));
  }
  return got;
}

TEST(StdioLine, TerminalGoesRawWhileTheLineIsOpenAndComesBackAfter) {
  int master = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  std::string slave = ptsname(master);
  pid_t pid = fork();
  if (pid == 0) {
    int s = open(slave.c_str(), O_RDWR);
    if (s < 0) _exit(10);
    dup2(s, 0);
    dup2(s, 1);
    termios before;
    tcgetattr(0, &before);
    int code = 0;
    {
      LineRig rig("stdio");
      rig.RaiseDtr();
      termios t;
      tcgetattr(0, &t);
      if (t.c_lflag & (ECHO | ICANON | ISIG)) code = 11;
      if (!StdioCarriesLine()) code = 12;
      std::string in = rig.DoorRead(4);
      std::string out;
      for (char c : in) out.push_back(char(std::toupper(static_cast<unsigned char>(c))));
      rig.DoorWrite(out + "\n");
    }
    termios after;
    tcgetattr(0, &after);
    if (after.c_lflag != before.c_lflag || after.c_oflag != before.c_oflag) code = 13;
    if (fcntl(0, F_GETFL) & O_NONBLOCK) code = 14;
    _exit(code);
  }
  // Wait for raw mode: before it, the terminal would echo what we type.
  termios t;
  for (int i = 0; i < 200; ++i) {
    tcgetattr(master, &t);
    if (!(t.c_lflag & ECHO)) break;
    usleep(5000);
  }
  ASSERT_EQ(write(master, "ab\x03q", 4), 4);
  // Raw output: LF stays LF, and ^C reached the program as a byte.
  EXPECT_EQ(ReadFor(master, 5), std::string("AB\x03Q\n"));
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  close(master);
}

TEST(Hangup, WithoutAnOpenLineSighupKeepsItsMeaning) {
  pid_t pid = fork();
  if (pid == 0) {
    LineRig rig("pty");  // created, never opened
    raise(SIGHUP);
    _exit(0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGHUP);
}

TEST(ListenLine, WaitForACallerEndsOnSighupAndSigterm) {
  for (int sig : {SIGHUP, SIGTERM}) {
    // The child says on standard error that it waits, with its handlers
    // in place: only then does the signal go.
    int said[2];
    ASSERT_EQ(pipe(said), 0);
    pid_t pid = fork();
    if (pid == 0) {
      dup2(said[1], 2);
      close(said[0]);
      LineRig rig("telnet-listen:127.0.0.1:0");
      rig.RaiseDtr();  // waits
      _exit(rig.Carrier() ? 1 : 0);
    }
    close(said[1]);
    std::string err;
    for (int i = 0; i < 200 && err.find("waiting for a caller") == std::string::npos; ++i) {
      pollfd p{said[0], POLLIN, 0};
      if (poll(&p, 1, 100) <= 0) continue;
      char buf[256];
      const ssize_t k = read(said[0], buf, sizeof buf);
      if (k <= 0) break;
      err.append(buf, size_t(k));
    }
    close(said[0]);
    EXPECT_NE(err.find("waiting for a caller"), std::string::npos) << err;
    kill(pid, sig);
    int status = 0;
    waitpid(pid, &status, 0);
    if (sig == SIGHUP) {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "SIGHUP: the wait ends without a caller";
    } else {
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << "SIGTERM keeps its disposition";
    }
  }
}

}  // namespace
}  // namespace pc::host

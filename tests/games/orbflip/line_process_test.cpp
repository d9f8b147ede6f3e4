// The real orbflip binary on a caller's line as Linux BBSes run it: a
// caller whose link stalls and a BBS that hangs up, a caller who pastes a
// flood of keys, and the signals a BBS ends a door with.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/games/orbflip/program_dir.h"
#include "tests/support/door_process.h"
#include "tests/support/process.h"

namespace {

using namespace std::chrono_literals;
using kr::testing::Child;
using kr::testing::HaveTmux;
using kr::testing::ReadFile;
using kr::testing::Tmux;
using kr::testing::TypeUntil;
using kr::testing::TypeUntilAnswered;

using ScratchDir = kr::testing::OrbflipDir;
const std::string& kBinary = kr::testing::kOrbflipBinary;
constexpr size_t npos = std::string::npos;

// The caller's end of a socket pair, or the master of a pseudo-terminal,
// whose other end the door gets.
class Caller {
 public:
  enum Kind { kSocket, kPty };
  explicit Caller(Kind kind = kSocket) {
    if (kind == kPty) {
      fd_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
      if (fd_ < 0 || grantpt(fd_) != 0 || unlockpt(fd_) != 0) return;
      slave_ = ptsname(fd_);
      door_ = open(slave_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
      winsize ws{};
      ws.ws_row = 25;
      ws.ws_col = 80;
      ioctl(fd_, TIOCSWINSZ, &ws);
      return;
    }
    int sv[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) return;
    fd_ = sv[0];
    door_ = sv[1];
  }
  // A connection to a door listening on 127.0.0.1:port.
  explicit Caller(int port) {
    const auto end = std::chrono::steady_clock::now() + 10s;
    while (fd_ < 0 && std::chrono::steady_clock::now() < end) {
      int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
      sockaddr_in a{};
      a.sin_family = AF_INET;
      a.sin_port = htons(uint16_t(port));
      a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
        fd_ = fd;
      } else {
        close(fd);
        std::this_thread::sleep_for(20ms);
      }
    }
  }
  bool connected() const { return fd_ >= 0; }
  const std::string& slave() const { return slave_; }
  // The terminal modes of the pseudo-terminal.
  termios Modes() const {
    termios t{};
    int s = open(slave_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    tcgetattr(s, &t);
    close(s);
    return t;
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
  size_t WaitFor(const std::string& text, size_t from = 0, std::chrono::milliseconds limit = 30000ms) {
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
  std::string slave_;
  std::string data_;
};

// How the door is started: its options (none: local mode for the sysop,
// whose screen is then the caller's pseudo-terminal), settings, and the
// caller's end.
struct Launch {
  std::vector<std::string> options = {"-c1"};
  std::vector<std::string> env;
  Caller::Kind line = Caller::kSocket;
  bool smallBuffers = false;
  bool onFd3 = false;  // KRPC_COM1=fd:3 instead of standard input and output
  std::string speed = "38400";
};

// Answers the terminal query as a RIPscrip terminal and starts a Novice
// game; where the board's prompt arrived, npos when it did not.
size_t StartRipGame(Caller& caller) {
  size_t at = caller.WaitFor("RIP?\x1b[!\r");
  if (at == npos || !caller.Send("RIPSCRIP015400")) return npos;
  if ((at = caller.WaitFor("|#|#|#", at)) == npos) return npos;
  // The menu may still be on its way to its key wait: "N" again until the
  // board comes.
  return TypeUntil(caller, "N", "<>Your move.", at);
}

// Leaves a game with ESC and "Y", then the high-score table with ESC; each
// key typed again until its answer shows. The door's exit code, -2 when a
// step did not come.
int LeaveGame(Caller& caller, Child& door, size_t at, const char* question, const char* table) {
  if ((at = TypeUntil(caller, "\x1b", question, at)) == npos) return -2;
  if (TypeUntil(caller, "Y", table, at) == npos) return -2;
  int code = -2;
  TypeUntilAnswered([&] { return caller.Send("\x1b"); },
                    [&](std::chrono::milliseconds limit) { return (code = door.Wait(limit)) != -1; });
  return code;
}

struct Door {
  ScratchDir dir;
  Caller caller;
  termios modesBefore{};
  std::unique_ptr<Child> child;

  explicit Door(Launch l) : caller(l.line) {
    if (l.smallBuffers) caller.SmallBuffers();
    if (l.line == Caller::kPty) modesBefore = caller.Modes();
    const bool local = l.options.empty();
    Child::Options o;
    o.args = {dir.program()};
    if (!local) o.args.insert(o.args.end(), {"-s" + l.speed, "-t30"});
    for (std::string& a : l.options) o.args.push_back(a);
    o.args.push_back(local ? "Sysop" : "Test Caller");
    o.env = std::move(l.env);
    o.env.push_back("KRPC_CONSOLE=" + (local ? caller.slave() : std::string("none")));
    o.env.push_back("TERM=xterm-256color");
    o.dir = dir.dir();
    if (l.onFd3) {
      o.inherit = {{caller.doorEnd(), 3}};
      o.env.push_back("KRPC_COM1=fd:3");
    } else if (!local) {
      o.stdinFd = o.stdoutFd = caller.doorEnd();
    }
    o.stderrPath = dir.stderrPath();
    child = std::make_unique<Child>(std::move(o));
    // In local mode the door opens the terminal itself; ours stays open
    // meanwhile, so the terminal never hangs up.
    if (!local) caller.Release();
  }
  size_t StartGame() { return StartRipGame(caller); }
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
    Caller::Kind line = Caller::kSocket;
    bool onFd3 = false;
  };
  const Case cases[] = {
      {"UART", {"-c1"}, {}},
      {"UART, no output buffering", {"-c1", "-o"}, {}},
      {"UART, hardware flow control", {"-c1", "-l"}, {}},
      {"FOSSIL", {"-f1"}, {}},
      {"Digiboard", {"-d1"}, {"KRPC_INT14=digiboard"}},
      {"UART on fd:3", {"-c1"}, {}, Caller::kSocket, true},
      {"UART on a terminal", {"-c1"}, {}, Caller::kPty},
  };
  // All at once, so the test takes as long as one of them.
  std::vector<std::unique_ptr<Door>> doors;
  for (const Case& c : cases) {
    Launch l;
    l.options = c.options;
    l.env = c.env;
    l.line = c.line;
    l.onFd3 = c.onFd3;
    l.smallBuffers = c.line == Caller::kSocket;
    doors.push_back(std::make_unique<Door>(l));
  }
  for (size_t i = 0; i < doors.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    Door& door = *doors[i];
    ASSERT_TRUE(door.child->started());
    ASSERT_NE(door.StartGame(), npos) << door.Stderr();
    // Redraws the caller never reads: far more than the line's buffers hold.
    ASSERT_TRUE(door.caller.SendNoRead(std::string(80, '\x17')));
  }
  // Backed up: output waits unread in every socket, and nothing more
  // arrives for a while. A door still on its way to the key wait drops the
  // keys that came before it: those get theirs again.
  std::vector<int> unread(doors.size(), -1), silent(doors.size(), 0);
  const auto giveUp = std::chrono::steady_clock::now() + 30s;
  for (int still = 0; still < 5 && std::chrono::steady_clock::now() < giveUp;) {
    std::this_thread::sleep_for(100ms);
    bool same = true;
    for (size_t i = 0; i < doors.size(); ++i) {
      const int now = doors[i]->caller.Unread();
      same = same && now == unread[i] && now > 0;
      unread[i] = now;
      if (now > 0 || ++silent[i] < 10) continue;
      silent[i] = 0;
      doors[i]->caller.SendNoRead(std::string(80, '\x17'));
    }
    still = same ? still + 1 : 0;
  }
  for (size_t i = 0; i < doors.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    Door& door = *doors[i];
    ASSERT_GT(unread[i], 0);
    const auto t0 = std::chrono::steady_clock::now();
    door.child->Signal(SIGHUP);
    EXPECT_EQ(door.child->Wait(20000ms), 1) << door.Stderr();
    std::printf("[ %s ] SIGHUP to exit with the output backed up: %.0f ms\n", cases[i].name, SecondsSince(t0) * 1000);
  }
}

// A text caller at 9600 bps on a line held to that speed, without output
// buffering: the door sends each byte as the UART takes it, so the "Abort this Game?" window, drawn locally
// and then sent from the end of its drawing scope (a destructor), takes a
// second to reach the caller. The door is ended while it is half sent: it
// ends through its exit procedures (the terminal gets its modes back) with
// the signal's exit code, not by an abort. (SIGHUP and SIGTERM also drop
// the carrier, so the rest of the window is thrown away; SIGINT keeps the
// line, and the window is sent to its end first.)
TEST(OrbflipLine, SignalWhileAWindowIsSentEndsTheDoorThroughItsExitProcedures) {
  ASSERT_EQ(access(kBinary.c_str(), X_OK), 0) << kBinary << " is not built";
  struct Case {
    int sig;
    int code;
  };
  const Case cases[] = {{SIGINT, 128 + SIGINT}, {SIGTERM, 1}, {SIGHUP, 1}};
  // All at once, so the test takes as long as one of them.
  std::vector<std::unique_ptr<Door>> doors;
  for (size_t i = 0; i < std::size(cases); ++i) {
    Launch l;
    l.line = Caller::kPty;
    l.options = {"-c1", "-o"};
    l.env = {"KRPC_COM1=stdio,timing=on"};
    l.speed = "9600";
    doors.push_back(std::make_unique<Door>(l));
  }
  std::vector<size_t> at(doors.size(), npos);
  for (size_t i = 0; i < doors.size(); ++i) {
    Door& door = *doors[i];
    ASSERT_TRUE(door.child->started());
    at[i] = door.caller.WaitFor("Select A Skill Level:", 0, 60000ms);
    ASSERT_NE(at[i], npos) << door.Stderr();
  }
  for (size_t i = 0; i < doors.size(); ++i)
    ASSERT_NE(at[i] = TypeUntil(doors[i]->caller, "N", "Your move.", at[i]), npos) << doors[i]->Stderr();
  for (size_t i = 0; i < doors.size(); ++i) {
    SCOPED_TRACE(strsignal(cases[i].sig));
    Door& door = *doors[i];
    // The window's title comes with its top row: the rest is on its way.
    ASSERT_NE(TypeUntil(door.caller, "\x1b", "Abort", at[i]), npos) << door.Stderr();
    door.child->Signal(cases[i].sig);
    EXPECT_EQ(door.child->Wait(20000ms), cases[i].code) << door.Stderr();
    const termios after = door.caller.Modes();
    EXPECT_EQ(after.c_lflag, door.modesBefore.c_lflag);
    EXPECT_EQ(after.c_iflag, door.modesBefore.c_iflag);
  }
}

// A caller pastes 100 KB of keys that draw nothing: the door keeps up with
// them, answers the Ctrl-W behind them, and sees the end of the connection
// at once, however much is still queued.
TEST(OrbflipLine, PastedFloodOfKeysKeepsTheDoorResponsive) {
  ASSERT_EQ(access(kBinary.c_str(), X_OK), 0) << kBinary << " is not built";
  Door door{Launch{}};
  ASSERT_TRUE(door.child->started());
  size_t at = door.StartGame();
  ASSERT_NE(at, npos) << door.Stderr();
  const std::string paste(100 * 1024, ' ');
  auto t0 = std::chrono::steady_clock::now();
  ASSERT_TRUE(door.caller.Send(paste + "\x17"));
  EXPECT_NE(door.caller.WaitFor("<>Your move.", at + 1, 20000ms), npos) << "no redraw";
  std::printf("Ctrl-W after 100 KB of pasted keys redrawn in %.0f ms\n", SecondsSince(t0) * 1000);

  ASSERT_TRUE(door.caller.Send(paste));
  t0 = std::chrono::steady_clock::now();
  door.caller.Close();
  EXPECT_EQ(door.child->Wait(20000ms), 1) << door.Stderr();
  std::printf("a close after 100 KB of pasted keys ends the door in %.0f ms\n", SecondsSince(t0) * 1000);
}

// The BBS ends the door with a signal while the caller's terminal (or the
// sysop's, in local mode) is in the door's raw mode: the exit procedures
// run and the terminal gets its modes back.
TEST(OrbflipLine, SignalsEndTheDoorAndRestoreTheTerminal) {
  ASSERT_EQ(access(kBinary.c_str(), X_OK), 0) << kBinary << " is not built";
  struct Case {
    const char* name;
    bool local;
    int sig;
    int code;
  };
  const Case cases[] = {
      {"caller on a terminal, SIGTERM", false, SIGTERM, 1},
      {"caller on a terminal, SIGINT", false, SIGINT, 128 + SIGINT},
      {"caller on a terminal, SIGHUP", false, SIGHUP, 1},
      {"caller on a terminal, SIGUSR1", false, SIGUSR1, 128 + SIGUSR1},
      {"local mode, SIGHUP", true, SIGHUP, 1},
      {"local mode, SIGTERM", true, SIGTERM, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Launch l;
    l.line = Caller::kPty;
    if (c.local) l.options.clear();
    Door door(l);
    ASSERT_TRUE(door.child->started());
    if (c.local) {
      ASSERT_NE(door.caller.WaitFor("Skill"), npos) << door.Stderr();
    } else {
      ASSERT_NE(door.StartGame(), npos) << door.Stderr();
    }
    const termios raw = door.caller.Modes();
    ASSERT_EQ(raw.c_lflag & (ECHO | ICANON), 0u) << "raw while the door runs";
    door.child->Signal(c.sig);
    EXPECT_EQ(door.child->Wait(20000ms), c.code) << door.Stderr();
    const termios after = door.caller.Modes();
    EXPECT_EQ(after.c_lflag, door.modesBefore.c_lflag);
    EXPECT_EQ(after.c_iflag, door.modesBefore.c_iflag);
    EXPECT_EQ(after.c_oflag, door.modesBefore.c_oflag);
  }
}

// A BBS running in a terminal starts a door for a caller on a socket, its
// standard streams elsewhere: the door keeps off the BBS's terminal (its
// controlling terminal) and copies only whole lines to standard error.
TEST(OrbflipLine, DoorStartedByABbsKeepsOffTheBbsTerminal) {
  if (!HaveTmux()) GTEST_SKIP() << "tmux is not installed";
  ASSERT_EQ(access(kBinary.c_str(), X_OK), 0) << kBinary << " is not built";
  ScratchDir d;
  Tmux t(
      "echo BBS screen; KRPC_COM1=tcp-listen:127.0.0.1:0 ./orbflip -c1 -s38400 -t30 Test Caller"
      " </dev/null >/dev/null 2>stderr; echo exit=$?",
      d.dir());
  ASSERT_TRUE(t.ok());
  // The port the door listens on, from its message.
  const int port = kr::testing::ListenPort(d.stderrPath());
  ASSERT_GT(port, 0) << ReadFile(d.stderrPath());
  Caller c(port);
  ASSERT_TRUE(c.connected());
  size_t at = StartRipGame(c);
  ASSERT_NE(at, npos);
  ASSERT_NE(at, npos);
  ASSERT_TRUE(TypeUntil(c, "\x1b", "Abort this Game?", at) != npos &&
              TypeUntil(c, "Y", "Novice High Scores", at) != npos);
  ASSERT_TRUE(kr::testing::TypeUntilAnswered(
      [&] { return c.Send("\x1b"); }, [&](std::chrono::milliseconds limit) { return t.WaitFor("exit=", limit); }));
  std::vector<std::string> lines = t.Lines();
  EXPECT_EQ(lines[0], "BBS screen");
  EXPECT_EQ(lines[1], "exit=0") << "the door drew on the BBS's terminal";
  const std::string err = ReadFile(d.stderrPath());
  for (size_t from = 0, end; (end = err.find('\n', from)) != npos; from = end + 1)
    EXPECT_LE(end - from, 100u) << "not a line: " << err.substr(from, 200);
  EXPECT_EQ(err.find("Your move"), npos) << err;
}

// Local mode on a terminal that is the door's standard input and output but
// not its controlling terminal: that terminal is the sysop's screen and
// keyboard.
TEST(OrbflipLine, LocalModeOnATerminalOfItsOwnUsesIt) {
  ASSERT_EQ(access(kBinary.c_str(), X_OK), 0) << kBinary << " is not built";
  ScratchDir d;
  Caller term(Caller::kPty);
  Child::Options o;
  o.args = {d.program(), "Sysop"};
  o.env = {"TERM=xterm-256color"};
  o.dir = d.dir();
  o.stdinFd = o.stdoutFd = term.doorEnd();
  o.stderrPath = d.stderrPath();
  Child door(std::move(o));
  term.Release();
  ASSERT_TRUE(door.started());
  size_t at = term.WaitFor("Skill");
  ASSERT_NE(at, npos) << "nothing drawn: " << ReadFile(d.stderrPath());
  // A door still on its way to a key wait drops the keys typed before it:
  // each key is typed again until its answer shows.
  ASSERT_NE(at = TypeUntil(term, "N", "Novice", at), npos);
  EXPECT_EQ(LeaveGame(term, door, at, "Abort", "High Scores"), 0) << ReadFile(d.stderrPath());
}

}  // namespace

// What tests of whole programs need from the host: the one way to start a
// program (Child), waiting for what must happen instead of sleeping,
// private temporary directories, running a shell command, reading a file,
// and a terminal under tmux to type into and read back.
#pragma once
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

extern char** environ;

namespace kr::testing {

inline std::string ReadFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// Looks until `done()` holds, a little while apart: false when it did not
// within the limit. What a test waits for decides; the pause only spares
// the processor.
template <class Done>
bool WaitUntil(Done done, std::chrono::milliseconds limit = std::chrono::milliseconds(20000)) {
  const auto end = std::chrono::steady_clock::now() + limit;
  for (;;) {
    if (done()) return true;
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

// A program on its way to a key wait drops the keys typed before it: each
// key is typed again until its answer shows. `type()` sends the key (false:
// the line is gone); `answered(limit)` waits up to `limit` for the answer
// and says whether it came. True when it came.
template <class Type, class Answered>
bool TypeUntilAnswered(Type type, Answered answered, int tries = 10,
                       std::chrono::milliseconds each = std::chrono::milliseconds(5000)) {
  for (int i = 0; i < tries; ++i) {
    if (!type()) return false;
    if (answered(each)) return true;
  }
  return false;
}

// The same for a caller's line with Send(bytes) and WaitFor(text, from,
// limit) (npos when it did not come): where the answer arrived, npos when
// it did not.
template <class Line>
size_t TypeUntil(Line& line, const std::string& key, const std::string& answer, size_t from = 0) {
  size_t at = std::string::npos;
  TypeUntilAnswered(
      [&] {
        if constexpr (std::is_same_v<decltype(line.Send(key)), bool>) {
          return line.Send(key);
        } else {
          line.Send(key);
          return true;
        }
      },
      [&](std::chrono::milliseconds limit) { return (at = line.WaitFor(answer, from, limit)) != std::string::npos; });
  return at;
}

// Runs a command, returns its exit status and standard output.
inline int Shell(const std::string& cmd, std::string* out = nullptr) {
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return -1;
  std::string text;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) text.append(buf, n);
  const int st = pclose(p);
  if (out) *out = text;
  return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

inline bool HaveTmux() { return Shell("command -v tmux >/dev/null") == 0; }

// A private temporary directory (mkdtemp), removed with everything in it
// when this goes.
class TempDir {
 public:
  explicit TempDir(const std::string& prefix = "kr-test") {
    std::string tmpl = "/tmp/" + prefix + "-XXXXXX";
    if (mkdtemp(tmpl.data())) path_ = tmpl;
  }
  ~TempDir() {
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// A private tmux server with one 80x25 pane running `command` in `dir` (a
// private directory of its own, removed afterwards, when none is given);
// gone with this object.
class Tmux {
 public:
  explicit Tmux(const std::string& command, const std::string& dir = "") : dir_(dir) {
    if (dir_.empty()) {
      own_ = std::make_unique<TempDir>("kr-tmux");
      dir_ = own_->path();
    }
    // The server's socket lies in tmux's own directory for this user.
    static int n = 0;
    socket_ = "kr-test-" + std::to_string(getpid()) + "-" + std::to_string(++n);
    // The pane's shell ends by itself, so nothing outlives the test.
    const std::string script =
        "export LC_ALL=C.UTF-8 TERM=xterm-256color; cd " + Quoted(dir_) + "; " + command + "; sleep 10";
    ok_ = !dir_.empty() && Shell(Cmd("new-session -d -x 80 -y 25 " + Quoted(script))) == 0;
  }
  ~Tmux() { Shell(Cmd("kill-server") + " 2>/dev/null"); }
  Tmux(const Tmux&) = delete;
  Tmux& operator=(const Tmux&) = delete;

  bool ok() const { return ok_; }
  const std::string& dir() const { return dir_; }
  // The pane's 25 lines (with colour escapes when asked).
  std::vector<std::string> Lines(bool escapes = false) {
    std::string text;
    Shell(Cmd(escapes ? "capture-pane -e -p" : "capture-pane -p"), &text);
    std::vector<std::string> lines;
    std::stringstream s(text);
    for (std::string l; std::getline(s, l);) lines.push_back(l);
    lines.resize(25);
    return lines;
  }
  std::string Format(const std::string& fmt) {
    std::string text;
    Shell(Cmd("display -p '" + fmt + "'"), &text);
    while (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
  }
  void SendKeys(const std::string& keys) { Run("send-keys " + keys); }
  void Run(const std::string& args) { Shell(Cmd(args)); }
  // Waits until a line of the pane contains `text`.
  bool WaitFor(const std::string& text, std::chrono::milliseconds limit = std::chrono::milliseconds(20000)) {
    return WaitForAny({text}, limit) == 0;
  }
  // Waits until a line of the pane contains one of `texts`: its index, -1
  // when none came within the limit.
  int WaitForAny(const std::vector<std::string>& texts,
                 std::chrono::milliseconds limit = std::chrono::milliseconds(20000)) {
    int found = -1;
    WaitUntil(
        [&] {
          for (const std::string& l : Lines())
            for (size_t i = 0; i < texts.size() && found < 0; ++i)
              if (l.find(texts[i]) != std::string::npos) found = int(i);
          return found >= 0;
        },
        limit);
    return found;
  }

 private:
  static std::string Quoted(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
  }
  std::string Cmd(const std::string& args) const { return "tmux -L " + socket_ + " -f /dev/null " + args; }
  std::unique_ptr<TempDir> own_;
  std::string dir_, socket_;
  bool ok_ = false;
};

// The one way tests start a program. The program meets signals as a BBS
// delivers them: every disposition at its default and nothing blocked, even
// when the tests run as a background job (which starts with SIGINT and
// SIGQUIT ignored) or ignore SIGPIPE themselves. Its environment is this
// process's plus `env`, its directory `dir`, its descriptors 0, 1 and 2
// given (or /dev/null), further descriptors passed on as `inherit` says
// (ours, under the number it gets), all others closed. Killed if a test
// leaves it running.
class Child {
 public:
  struct Options {
    std::vector<std::string> args;  // args[0] is the program
    std::vector<std::string> env;   // NAME=value, added
    std::string dir;
    int stdinFd = -1, stdoutFd = -1;
    std::string stderrPath;  // /dev/null when empty
    std::vector<std::pair<int, int>> inherit;
    // A session of its own whose controlling terminal is its standard input.
    bool controllingTerminal = false;
    // RLIMIT_FSIZE in bytes (a write past it fails); -1: none.
    long fileSizeLimit = -1;
  };
  static constexpr size_t kMaxInherited = 16;
  explicit Child(Options o) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) env.emplace_back(*e);
    for (std::string& e : o.env) env.push_back(std::move(e));
    std::vector<char*> envp, argv;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    for (std::string& a : o.args) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (argv[0] == nullptr || o.inherit.size() > kMaxInherited) return;
    const std::string err = o.stderrPath.empty() ? "/dev/null" : o.stderrPath;
    pid_ = fork();
    if (pid_ != 0) return;
    // The child: only async-signal-safe calls from here on.
    for (int sig = 1; sig < NSIG; ++sig)
      if (sig != SIGKILL && sig != SIGSTOP) signal(sig, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    if (o.fileSizeLimit >= 0) {
      rlimit lim{rlim_t(o.fileSizeLimit), rlim_t(o.fileSizeLimit)};
      setrlimit(RLIMIT_FSIZE, &lim);
      signal(SIGXFSZ, SIG_IGN);
    }
    if (o.controllingTerminal) setsid();
    const int null = open("/dev/null", O_RDWR);
    const int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // Every descriptor the child gets is first copied above all the numbers
    // it gets them under, so that no dup2 below overwrites one still to come.
    int base = 3;
    for (auto [ours, theirs] : o.inherit) base = std::max(base, theirs + 1);
    int given[3] = {o.stdinFd >= 0 ? o.stdinFd : null, o.stdoutFd >= 0 ? o.stdoutFd : null, e >= 0 ? e : null};
    for (int& fd : given) fd = fcntl(fd, F_DUPFD, base);
    int inherited[kMaxInherited];
    const size_t n = o.inherit.size();
    for (size_t i = 0; i < n; ++i) inherited[i] = fcntl(o.inherit[i].first, F_DUPFD, base);
    for (size_t i = 0; i < n; ++i)
      if (inherited[i] < 0 || dup2(inherited[i], o.inherit[i].second) < 0) _exit(127);
    for (int fd = 0; fd < 3; ++fd)
      if (given[fd] < 0 || dup2(given[fd], fd) < 0) _exit(127);
    for (int fd = 3; fd < base; ++fd) {
      bool keep = false;
      for (auto [ours, theirs] : o.inherit) keep = keep || theirs == fd;
      if (!keep) close(fd);
    }
    close_range(unsigned(base), ~0U, 0);
    if (o.controllingTerminal) ioctl(0, TIOCSCTTY, 0);
    if (!o.dir.empty() && chdir(o.dir.c_str()) != 0) _exit(127);
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  ~Child() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  bool started() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }
  void Signal(int sig) {
    if (pid_ > 0) kill(pid_, sig);
  }
  // The exit code, 128 + n when signal n ended it, -1 when it did not end
  // within the limit. `meanwhile` runs while it waits (reading its output,
  // say).
  int Wait(std::chrono::milliseconds limit = std::chrono::milliseconds(30000),
           const std::function<void()>& meanwhile = {}) {
    int code = -1;
    WaitUntil(
        [&] {
          if (meanwhile) meanwhile();
          int st = 0;
          if (pid_ <= 0 || waitpid(pid_, &st, WNOHANG) != pid_) return pid_ <= 0;
          pid_ = -1;
          code = WIFEXITED(st) ? WEXITSTATUS(st) : WIFSIGNALED(st) ? 128 + WTERMSIG(st) : -1;
          return true;
        },
        limit);
    return code;
  }

 private:
  pid_t pid_ = -1;
};

// Writes all of `bytes` to a pipe or socket; false when the reader is gone.
// A reader that went away makes the write fail, never ends the test with
// SIGPIPE (the signal is held back for this thread while it writes).
inline bool WriteAll(int fd, std::string_view bytes) {
  sigset_t pipe, old;
  sigemptyset(&pipe);
  sigaddset(&pipe, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe, &old);
  bool ok = true;
  for (size_t done = 0; ok && done < bytes.size();) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    ok = n > 0;
    if (ok) done += size_t(n);
  }
  if (!ok && errno == EPIPE) {
    const timespec now{0, 0};
    sigtimedwait(&pipe, nullptr, &now);  // takes the SIGPIPE this write raised
  }
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  return ok;
}

}  // namespace kr::testing

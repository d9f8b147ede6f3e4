// What tests of whole programs need from the host: running a shell command,
// reading a file, and a terminal under tmux to type into and read back.
#pragma once
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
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

// A private tmux server with one 80x25 pane running `command` in `dir` (a
// directory of its own, removed afterwards, when none is given); gone with
// this object.
class Tmux {
 public:
  explicit Tmux(const std::string& command, const std::string& dir = "") : dir_(dir) {
    static int n = 0;
    socket_ = "kr-test-" + std::to_string(getpid()) + "-" + std::to_string(++n);
    if (dir_.empty()) {
      dir_ = "/tmp/" + socket_;
      ownDir_ = true;
      Shell("mkdir -p " + dir_);
    }
    // The pane's shell ends by itself, so nothing outlives the test.
    const std::string script =
        "export LC_ALL=C.UTF-8 TERM=xterm-256color; cd " + dir_ + "; " + command + "; sleep 10";
    ok_ = Shell(Cmd("new-session -d -x 80 -y 25 '" + script + "'")) == 0;
  }
  ~Tmux() {
    Shell(Cmd("kill-server") + " 2>/dev/null");
    if (ownDir_) Shell("rm -rf " + dir_);
  }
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
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
      for (const std::string& l : Lines())
        if (l.find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }

 private:
  std::string Cmd(const std::string& args) const { return "tmux -L " + socket_ + " -f /dev/null " + args; }
  std::string dir_, socket_;
  bool ownDir_ = false;
  bool ok_ = false;
};

// A program started with this environment plus `env`, in `dir`, its
// descriptors 0, 1 and 2 given (or /dev/null), and further descriptors
// passed on as `inherit` says (ours, under the number it gets); killed if a
// test leaves it running.
class Child {
 public:
  struct Options {
    std::vector<std::string> args;  // args[0] is the program
    std::vector<std::string> env;   // NAME=value, added
    std::string dir;
    int stdinFd = -1, stdoutFd = -1;
    std::string stderrPath;  // /dev/null when empty
    std::vector<std::pair<int, int>> inherit;
  };
  explicit Child(Options o) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) env.emplace_back(*e);
    for (std::string& e : o.env) env.push_back(std::move(e));
    std::vector<char*> envp, argv;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    for (std::string& a : o.args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    if (o.stdinFd >= 0) posix_spawn_file_actions_adddup2(&fa, o.stdinFd, 0);
    else posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    if (o.stdoutFd >= 0) posix_spawn_file_actions_adddup2(&fa, o.stdoutFd, 1);
    else posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 2, o.stderrPath.empty() ? "/dev/null" : o.stderrPath.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    for (auto [ours, theirs] : o.inherit) posix_spawn_file_actions_adddup2(&fa, ours, theirs);
    if (!o.dir.empty()) posix_spawn_file_actions_addchdir_np(&fa, o.dir.c_str());
    // The door meets signals as a BBS delivers them, even when the tests run
    // as a background job (which starts with SIGINT and SIGQUIT ignored).
    posix_spawnattr_t at;
    posix_spawnattr_init(&at);
    sigset_t def;
    sigemptyset(&def);
    for (int sig : {SIGINT, SIGQUIT, SIGHUP, SIGTERM, SIGPIPE}) sigaddset(&def, sig);
    posix_spawnattr_setsigdefault(&at, &def);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&at, &none);
    posix_spawnattr_setflags(&at, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    if (posix_spawn(&pid_, argv[0], &fa, &at, argv.data(), envp.data()) != 0) pid_ = -1;
    posix_spawnattr_destroy(&at);
    posix_spawn_file_actions_destroy(&fa);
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
  // The exit code (128 + n when signal n ended it), or -1 when it did not
  // end within the limit.
  int Wait(std::chrono::milliseconds limit = std::chrono::milliseconds(30000)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (pid_ > 0) {
      int st = 0;
      if (waitpid(pid_, &st, WNOHANG) == pid_) {
        pid_ = -1;
        return WIFEXITED(st) ? WEXITSTATUS(st) : WIFSIGNALED(st) ? 128 + WTERMSIG(st) : -1;
      }
      if (std::chrono::steady_clock::now() >= end) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return -1;
  }

 private:
  pid_t pid_ = -1;
};

}  // namespace kr::testing

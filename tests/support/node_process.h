// A door started by a test as a BBS node starts it: in a directory of its
// own (where its drop file lies), with the caller's line on standard input
// and output (pipes held by the test), no sysop's terminal, standard error
// kept in a file. Optionally with a limit on the size of the files it
// writes. Killed if the test leaves it running.
#pragma once
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace kr::testing {

class NodeProcess {
 public:
  struct Options {
    std::vector<std::string> env;  // NAME=value added to the environment
    long fileSizeLimit = -1;       // RLIMIT_FSIZE in bytes; -1 = none
    bool ripTerminal = true;       // answer the RIPscrip query
    int passFd = -1;               // handed to the door as its descriptor 3
  };

  NodeProcess(const std::string& program, const std::vector<std::string>& args, const std::string& dir,
              const Options& options)
      : rip_(options.ripTerminal) {
    int toDoor[2], fromDoor[2];
    if (pipe2(toDoor, O_CLOEXEC) != 0 || pipe2(fromDoor, O_CLOEXEC) != 0) return;
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) env.emplace_back(*e);
    env.push_back("KRPC_CONSOLE=none");
    for (const std::string& e : options.env) env.push_back(e);
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<std::string> argStore{program};
    argStore.insert(argStore.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : argStore) argv.push_back(a.data());
    argv.push_back(nullptr);
    const std::string errPath = dir + "/stderr";
    // A door that ended makes a write to it fail, not end the test.
    signal(SIGPIPE, SIG_IGN);
    pid_ = fork();
    if (pid_ == 0) {
      // The child: only async-signal-safe calls from here on.
      signal(SIGPIPE, SIG_DFL);
      if (options.fileSizeLimit >= 0) {
        rlimit lim{rlim_t(options.fileSizeLimit), rlim_t(options.fileSizeLimit)};
        setrlimit(RLIMIT_FSIZE, &lim);
        signal(SIGXFSZ, SIG_IGN);  // a write past the limit fails instead
      }
      int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      if (chdir(dir.c_str()) != 0 || err < 0) _exit(127);
      dup2(toDoor[0], 0);
      dup2(fromDoor[1], 1);
      dup2(err, 2);
      if (options.passFd >= 0) dup2(options.passFd, 3);
      execve(argv[0], argv.data(), envp.data());
      _exit(127);
    }
    close(toDoor[0]);
    close(fromDoor[1]);
    in_ = toDoor[1];
    out_ = fromDoor[0];
    fcntl(out_, F_SETFL, O_NONBLOCK);
  }
  ~NodeProcess() {
    HangUp();
    if (out_ >= 0) close(out_);
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  NodeProcess(const NodeProcess&) = delete;
  NodeProcess& operator=(const NodeProcess&) = delete;

  bool started() const { return pid_ > 0; }
  void Send(const std::string& bytes) {
    if (in_ >= 0 && write(in_, bytes.data(), bytes.size()) < 0) HangUp();
  }
  // The caller goes away: end of file on the door's input.
  void HangUp() {
    if (in_ >= 0) close(in_);
    in_ = -1;
  }
  // Takes what the door sent so far (answering its RIPscrip query).
  void Collect() {
    char buf[8192];
    for (ssize_t n; out_ >= 0 && (n = read(out_, buf, sizeof buf)) > 0;) data_.append(buf, size_t(n));
    if (rip_ && data_.find("RIP?\x1b[!", queryAt_) != std::string::npos) {
      queryAt_ = data_.find("RIP?\x1b[!", queryAt_) + 1;
      Send("RIPSCRIP015400");
    }
  }
  bool Has(const std::string& text) {
    Collect();
    return data_.find(text) != std::string::npos;
  }
  const std::string& data() const { return data_; }
  // The last `n` bytes the door sent.
  std::string Tail(size_t n) const { return data_.substr(data_.size() > n ? data_.size() - n : 0); }
  int outputFd() const { return out_; }

  // The exit code, or -1 when it did not end within the limit.
  int Wait(std::chrono::milliseconds limit = std::chrono::milliseconds(30000)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (pid_ > 0 && std::chrono::steady_clock::now() < end) {
      Collect();
      int st = 0;
      if (waitpid(pid_, &st, WNOHANG) == pid_) {
        pid_ = -1;
        return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return -1;
  }

 private:
  pid_t pid_ = -1;
  int in_ = -1, out_ = -1;
  bool rip_ = true;
  size_t queryAt_ = 0;
  std::string data_;
};

// Waits until every node has sent `text`; false when one did not within
// the limit.
inline bool AllSent(std::vector<std::unique_ptr<NodeProcess>>& nodes, const std::string& text,
                    std::chrono::milliseconds limit = std::chrono::milliseconds(30000)) {
  const auto end = std::chrono::steady_clock::now() + limit;
  for (;;) {
    bool all = true;
    std::vector<pollfd> fds;
    for (auto& n : nodes) {
      if (!n->Has(text)) {
        all = false;
        fds.push_back(pollfd{n->outputFd(), POLLIN, 0});
      }
    }
    if (all) return true;
    if (std::chrono::steady_clock::now() >= end) return false;
    poll(fds.data(), fds.size(), 10);
  }
}

}  // namespace kr::testing

// A door started by a test as a BBS node starts it: in a directory of its
// own (where its drop file lies), with the caller's line on standard input
// and output (pipes held by the test), no sysop's terminal, standard error
// kept in a file. Optionally with a limit on the size of the files it
// writes. Started (and killed if the test leaves it running) as Child does.
#pragma once
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/process.h"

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
    if (pipe2(toDoor, O_CLOEXEC) != 0) return;
    if (pipe2(fromDoor, O_CLOEXEC) != 0) {
      close(toDoor[0]);
      close(toDoor[1]);
      return;
    }
    Child::Options o;
    o.args = {program};
    o.args.insert(o.args.end(), args.begin(), args.end());
    o.env = {"KRPC_CONSOLE=none"};
    o.env.insert(o.env.end(), options.env.begin(), options.env.end());
    o.dir = dir;
    o.stdinFd = toDoor[0];
    o.stdoutFd = fromDoor[1];
    o.stderrPath = dir + "/stderr";
    o.fileSizeLimit = options.fileSizeLimit;
    if (options.passFd >= 0) o.inherit = {{options.passFd, 3}};
    child_ = std::make_unique<Child>(std::move(o));
    close(toDoor[0]);
    close(fromDoor[1]);
    in_ = toDoor[1];
    out_ = fromDoor[0];
    fcntl(out_, F_SETFL, O_NONBLOCK);
  }
  ~NodeProcess() {
    HangUp();
    child_.reset();
    if (out_ >= 0) close(out_);
  }
  NodeProcess(const NodeProcess&) = delete;
  NodeProcess& operator=(const NodeProcess&) = delete;

  bool started() const { return child_ && child_->started(); }
  // A door that ended makes the write fail (and hangs up), not the test.
  void Send(const std::string& bytes) {
    if (in_ >= 0 && !WriteAll(in_, bytes)) HangUp();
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

  // The exit code (128 + n for signal n), or -1 when it did not end within
  // the limit; what it sends meanwhile is collected.
  int Wait(std::chrono::milliseconds limit = std::chrono::milliseconds(30000)) {
    return child_ ? child_->Wait(limit, [this] { Collect(); }) : -1;
  }

 private:
  std::unique_ptr<Child> child_;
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

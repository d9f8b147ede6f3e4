#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "pc/dos/service.h"

namespace pc::dos {

// ---- child programs -----------------------------------------------------------

uint16_t DosService::Exec(const std::string& program, const std::string& tail) {
  Target t;
  if (uint16_t err = files_.ResolveTarget(program, t)) return err;
  if (!t.exists) return kFileNotFound;
  if (!S_ISREG(t.st.st_mode) || access(t.host.c_str(), X_OK) != 0) return kAccessDenied;
  Location cwd;
  if (uint16_t err = files_.ResolveDir("", cwd)) return err;

  // The command tail as arguments, split at blanks.
  std::vector<std::string> args{t.host};
  for (size_t i = 0; i < tail.size();) {
    while (i < tail.size() && (tail[i] == ' ' || tail[i] == '\t')) ++i;
    size_t j = i;
    while (j < tail.size() && tail[j] != ' ' && tail[j] != '\t') ++j;
    if (j > i) args.push_back(tail.substr(i, j - i));
    i = j;
  }
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> envStrings;
  for (const auto& [k, v] : env_) envStrings.push_back(k + "=" + v);
  std::vector<char*> envp;
  for (auto& e : envStrings) envp.push_back(e.data());
  envp.push_back(nullptr);

  // The child's output goes to the exec log, or nowhere: never to our
  // screen or the caller's line.
  auto log = m_.Setting("KRPC_EXEC_LOG");
  int out = -1;
  if (log && !log->empty()) {
    out = open(log->c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (out >= 0) {
      std::string head = "exec " + t.host + (tail.empty() ? "" : " " + tail) + " (in " + cwd.host + ")\n";
      (void)!write(out, head.data(), head.size());
    }
  }
  if (out < 0) out = open("/dev/null", O_WRONLY | O_CLOEXEC);

  // What the program wrote is on the sysop's screen before it waits.
  m_.BeforeChild();
  const uint16_t spawned = Spawn(t.host, cwd.host, out, argv, envp);
  if (out >= 0) close(out);
  if (spawned) return spawned;
  int status = 0;
  if (!WaitForChild(status)) return kAccessDenied;
  if (WIFEXITED(status)) {
    childExit_ = uint16_t(WEXITSTATUS(status));
  } else {
    childExit_ = uint16_t(0x0100 | (WIFSIGNALED(status) ? WTERMSIG(status) & 0xFF : 0));
  }
  return kOk;
}

// The child in a session of its own: no controlling terminal, so it cannot
// write to ours or take its keys and signals; default signal handling; its
// standard input empty, its output to `out` (or closed).
uint16_t DosService::Spawn(const std::string& program, const std::string& dir, int out, std::vector<char*>& argv,
                           std::vector<char*>& envp) {
  posix_spawn_file_actions_t fa;
  if (int err = posix_spawn_file_actions_init(&fa)) return ErrorFromErrno(err, kAccessDenied);
  int err = posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  if (!err && out >= 0) err = posix_spawn_file_actions_adddup2(&fa, out, 1);
  if (!err && out >= 0) err = posix_spawn_file_actions_adddup2(&fa, out, 2);
  if (!err) err = posix_spawn_file_actions_addclosefrom_np(&fa, 3);
  if (!err) err = posix_spawn_file_actions_addchdir_np(&fa, dir.c_str());
  posix_spawnattr_t attr;
  const bool attrMade = !err && (err = posix_spawnattr_init(&attr)) == 0;
  if (attrMade) {
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    err = posix_spawnattr_setsigmask(&attr, &none);
    if (!err) err = posix_spawnattr_setsigdefault(&attr, &all);
    if (!err)
      err = posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  }
  pid_t pid = -1;
  if (!err) err = posix_spawn(&pid, program.c_str(), &fa, &attr, argv.data(), envp.data());
  if (attrMade) posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&fa);
  child_ = err == 0 ? int(pid) : -1;
  if (err == 0) return kOk;
  if (err == ENOENT) return kFileNotFound;
  return err == ENOTDIR ? uint16_t(kPathNotFound) : ErrorFromErrno(err, kAccessDenied);
}

// Waits for the child. A signal that asks us to end meanwhile (a BBS ending
// the door, the sysop's Ctrl-C) is passed on to the child's session, which
// has no terminal to get it from; the program then ends as that signal says
// once the child is gone.
bool DosService::WaitForChild(int& status) {
  const pid_t pid = child_;
  child_ = -1;
  const int pidfd = int(syscall(SYS_pidfd_open, pid, 0));
  int passedOn = 0;
  bool ended = false;
  for (;;) {
    const pid_t r = waitpid(pid, &status, WNOHANG);
    if (r == pid) {
      ended = true;
      break;
    }
    if (r < 0 && errno != EINTR) break;
    if (const int sig = m_.EndingSignal(); sig != 0 && sig != passedOn) {
      kill(-pid, sig);  // the session's process group has the child's number
      passedOn = sig;
    }
    // Until the child ends or a signal comes; a signal that came just before
    // the poll is seen at the latest on the next round.
    pollfd p{pidfd, POLLIN, 0};
    ::poll(&p, pidfd >= 0 ? 1 : 0, 100);
  }
  if (pidfd >= 0) close(pidfd);
  return ended;
}

uint16_t DosService::TakeChildExitCode() {
  uint16_t code = childExit_;
  childExit_ = 0;
  return code;
}

}  // namespace pc::dos

#include "pc/host/lines/hangup.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <iterator>

namespace pc::host {

namespace {

volatile sig_atomic_t g_hangup = 0;
volatile sig_atomic_t g_end = 0;
volatile sig_atomic_t g_openLines = 0;
volatile sig_atomic_t g_listeners = 0;
bool g_installed = false;
int g_wake[2] = {-1, -1};

constexpr int kSignals[] = {SIGHUP, SIGTERM, SIGINT};
struct sigaction g_previous[std::size(kSignals)];

constexpr int kMaxRestores = 4;
void (*volatile g_restores[kMaxRestores])() = {};

size_t IndexOf(int sig) {
  for (size_t i = 0; i < std::size(kSignals); ++i)
    if (kSignals[i] == sig) return i;
  return 0;
}

// The process ends by the signal now.
void EndNow(int sig) {
  RestoreTerminalsNow();
  signal(sig, SIG_DFL);
  raise(sig);  // delivered when the handler returns
}

// No program acts on it: the signal means what it meant before us, with
// the details it came with for a handler that takes them.
void PassOn(int sig, siginfo_t* info, void* context) {
  const struct sigaction& old = g_previous[IndexOf(sig)];
  if (old.sa_flags & SA_SIGINFO) {
    if (old.sa_sigaction) old.sa_sigaction(sig, info, context);
    return;
  }
  if (old.sa_handler == SIG_IGN) return;
  if (old.sa_handler == SIG_DFL) return EndNow(sig);
  old.sa_handler(sig);
}

extern "C" void OnSignal(int sig, siginfo_t* info, void* context) {
  int saved = errno;
  if (sig == SIGHUP || sig == SIGTERM) g_hangup = 1;
  // With a line open a SIGHUP is the caller hanging up, which the program
  // handles its own way; everything else asks the program to end.
  const bool ends = sig != SIGHUP || g_openLines == 0;
  if (ends) {
    if (g_listeners == 0)
      PassOn(sig, info, context);
    else if (g_end != 0)
      EndNow(sig);  // a second one: the program did not get there
    else
      g_end = sig;
  }
  if (g_wake[1] >= 0) {
    char c = 0;
    [[maybe_unused]] ssize_t k = write(g_wake[1], &c, 1);
  }
  errno = saved;
}

// Other signals whose default ends the process: the terminals go back
// first. (Faults are left to whoever reports them.)
constexpr int kOtherEndings[] = {SIGQUIT, SIGALRM, SIGUSR1, SIGUSR2, SIGXCPU, SIGXFSZ};

extern "C" void OnOtherEnding(int sig) { EndNow(sig); }

}  // namespace

void InstallHangupHandler() {
  if (g_installed) return;
  g_installed = true;
  if (pipe2(g_wake, O_CLOEXEC | O_NONBLOCK) != 0) g_wake[0] = g_wake[1] = -1;
  std::atexit(RestoreTerminalsNow);
  for (size_t i = 0; i < std::size(kSignals); ++i) {
    // A program started in the background with SIGINT ignored keeps
    // ignoring it, as shells expect.
    sigaction(kSignals[i], nullptr, &g_previous[i]);
    if (kSignals[i] == SIGINT && g_previous[i].sa_handler == SIG_IGN) continue;
    struct sigaction sa = {};
    sa.sa_sigaction = OnSignal;
    sigemptyset(&sa.sa_mask);
    for (int other : kSignals) sigaddset(&sa.sa_mask, other);
    sa.sa_flags = SA_SIGINFO;  // no SA_RESTART: a poll() in idle returns at once
    sigaction(kSignals[i], &sa, nullptr);
  }
  for (int sig : kOtherEndings) {
    struct sigaction old = {};
    if (sigaction(sig, nullptr, &old) != 0 || old.sa_handler != SIG_DFL) continue;
    struct sigaction sa = {};
    sa.sa_handler = OnOtherEnding;
    sigemptyset(&sa.sa_mask);
    sigaction(sig, &sa, nullptr);
  }
}

void NoteLineOpen(bool open) { g_openLines = sig_atomic_t(g_openLines + (open ? 1 : -1)); }

bool HangupSignalled() { return g_hangup != 0; }
void ClearHangupSignal() {
  g_hangup = 0;
  g_end = 0;
}

int EndingSignal() { return g_end; }

void NoteProgramListens(bool listens) {
  // A listener counts before the handlers are set: a signal the moment
  // they are waits for the program.
  g_listeners = sig_atomic_t(g_listeners + (listens ? 1 : -1));
  InstallHangupHandler();
}

int SignalWakeFd() { return g_wake[0]; }

void DrainSignalWake() {
  char buf[64];
  if (g_wake[0] >= 0)
    while (read(g_wake[0], buf, sizeof buf) > 0) {
    }
}

void AddTerminalRestore(void (*restore)()) {
  for (auto& slot : g_restores) {
    if (slot == restore) return;
    if (!slot) {
      slot = restore;
      return;
    }
  }
}

void RestoreTerminalsNow() {
  for (auto& slot : g_restores)
    if (auto fn = slot) fn();
}

InterruptibleWait::InterruptibleWait() {
  InstallHangupHandler();
  NoteLineOpen(true);  // a SIGHUP now ends the wait, not the program
}

InterruptibleWait::~InterruptibleWait() { NoteLineOpen(false); }

bool InterruptibleWait::TerminationPending() const { return g_hangup != 0 || g_end != 0; }

}  // namespace pc::host

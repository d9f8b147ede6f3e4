#include "pc/host/lines/hangup.h"

#include <signal.h>

#include <csignal>

namespace pc::host {

namespace {

volatile sig_atomic_t g_hangup = 0;
volatile sig_atomic_t g_term = 0;
volatile sig_atomic_t g_openLines = 0;
bool g_installed = false;
struct sigaction g_oldTerm;
struct sigaction g_oldHup;

// With a line open, SIGHUP is the caller hanging up: the program sees the
// carrier drop and ends its own way. Without one it means what it meant
// before (the handler found, or the default: the end of the program).
extern "C" void OnHangup(int sig) {
  g_hangup = 1;
  if (g_openLines > 0) return;
  if (g_oldHup.sa_handler == SIG_IGN) return;
  if (g_oldHup.sa_handler == SIG_DFL) {
    signal(sig, SIG_DFL);
    raise(sig);
    return;
  }
  if (g_oldHup.sa_flags & SA_SIGINFO) return;  // not called without its siginfo
  g_oldHup.sa_handler(sig);
}
extern "C" void OnTerm(int) { g_term = 1; }

}  // namespace

void InstallHangupHandler() {
  if (g_installed) return;
  g_installed = true;
  struct sigaction sa = {};
  sa.sa_handler = OnHangup;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = 0;  // no SA_RESTART: a poll() in idle returns at once
  sigaction(SIGHUP, &sa, &g_oldHup);
}

void NoteLineOpen(bool open) { g_openLines = sig_atomic_t(g_openLines + (open ? 1 : -1)); }

bool HangupSignalled() { return g_hangup != 0; }
void ClearHangupSignal() { g_hangup = 0; }

InterruptibleWait::InterruptibleWait() {
  InstallHangupHandler();
  NoteLineOpen(true);  // a SIGHUP now ends the wait, not the program
  g_term = 0;
  struct sigaction sa = {};
  sa.sa_handler = OnTerm;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGTERM, &sa, &g_oldTerm);
}

InterruptibleWait::~InterruptibleWait() {
  NoteLineOpen(false);
  sigaction(SIGTERM, &g_oldTerm, nullptr);
  if (g_term) {
    g_term = 0;
    std::raise(SIGTERM);
  }
}

bool InterruptibleWait::TerminationPending() const { return g_term != 0 || g_hangup != 0; }

}  // namespace pc::host

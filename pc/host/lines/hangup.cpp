#include "pc/host/lines/hangup.h"

#include <signal.h>

#include <csignal>

namespace pc::host {

namespace {

volatile sig_atomic_t g_hangup = 0;
volatile sig_atomic_t g_term = 0;
bool g_installed = false;
struct sigaction g_oldTerm;

extern "C" void OnHangup(int) { g_hangup = 1; }
extern "C" void OnTerm(int) { g_term = 1; }

}  // namespace

void InstallHangupHandler() {
  if (g_installed) return;
  g_installed = true;
  struct sigaction sa = {};
  sa.sa_handler = OnHangup;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = 0;  // no SA_RESTART: a poll() in idle returns at once
  sigaction(SIGHUP, &sa, nullptr);
}

bool HangupSignalled() { return g_hangup != 0; }
void ClearHangupSignal() { g_hangup = 0; }

InterruptibleWait::InterruptibleWait() {
  InstallHangupHandler();
  g_term = 0;
  struct sigaction sa = {};
  sa.sa_handler = OnTerm;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGTERM, &sa, &g_oldTerm);
}

InterruptibleWait::~InterruptibleWait() {
  sigaction(SIGTERM, &g_oldTerm, nullptr);
  if (g_term) {
    g_term = 0;
    std::raise(SIGTERM);
  }
}

bool InterruptibleWait::TerminationPending() const { return g_term != 0 || g_hangup != 0; }

}  // namespace pc::host

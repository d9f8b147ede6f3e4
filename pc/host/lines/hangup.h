// The signals a BBS ends a door with: SIGHUP (the caller hung up), then
// SIGTERM, then SIGKILL; and SIGINT.
//
// - SIGHUP with a line open drops the carrier of every line at once; the
//   program ends its own way (its carrier check). Without a line open it
//   ends the program like SIGTERM (there is no carrier to drop).
// - SIGTERM drops the carrier too, and ends the program through its exit
//   procedures with exit code 1.
// - SIGINT ends the program through its exit procedures; the process then
//   ends by the signal.
// A second ending signal before the program got there, or an ending signal
// while no program runs, puts every terminal back at once and ends the
// process by the signal.
#pragma once

namespace pc::host {

// Installs the handlers (once per process).
void InstallHangupHandler();
// A line's port opened (true) or its line closed (false).
void NoteLineOpen(bool open);
// SIGHUP or SIGTERM arrived: lines show the carrier gone.
bool HangupSignalled();
// Forgets it (tests).
void ClearHangupSignal();

// The signal that asks the running program to end (0: none).
int EndingSignal();
// While a program runs that acts on EndingSignal (between the two calls),
// an ending signal waits for it instead of ending the process.
void NoteProgramListens(bool listens);
// Readable after any of the signals arrived, so that a sleeping machine
// wakes; DrainSignalWake empties it.
int SignalWakeFd();
void DrainSignalWake();

// A function that gives a terminal back; called from a signal handler (so
// async-signal-safe only) when the process ends at once, and at exit.
void AddTerminalRestore(void (*restore)());
void RestoreTerminalsNow();

// While one lives, SIGTERM and SIGHUP end a blocking wait (the wait for a
// caller): TerminationPending tells the wait to stop.
class InterruptibleWait {
 public:
  InterruptibleWait();
  ~InterruptibleWait();
  InterruptibleWait(const InterruptibleWait&) = delete;
  InterruptibleWait& operator=(const InterruptibleWait&) = delete;
  bool TerminationPending() const;
};

}  // namespace pc::host

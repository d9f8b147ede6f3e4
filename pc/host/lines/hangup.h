// SIGHUP as a hang-up: a BBS signals a lost caller to its door with SIGHUP
// and kills it a few seconds later, so every line shows the carrier gone as
// soon as the signal arrives and the program can take its normal way out.
#pragma once

namespace pc::host {

// Installs the SIGHUP handler (once per process).
void InstallHangupHandler();
// A line's port opened (true) or its line closed (false). While none is
// open, SIGHUP goes on to the handler that was there before.
void NoteLineOpen(bool open);
// A SIGHUP arrived.
bool HangupSignalled();
// Forgets it (tests).
void ClearHangupSignal();

// While one lives, SIGTERM and SIGHUP end a blocking wait: TerminationPending
// tells the wait to stop, and a SIGTERM is passed on to the disposition it
// had before once the waiter is gone.
class InterruptibleWait {
 public:
  InterruptibleWait();
  ~InterruptibleWait();
  InterruptibleWait(const InterruptibleWait&) = delete;
  InterruptibleWait& operator=(const InterruptibleWait&) = delete;
  bool TerminationPending() const;
};

}  // namespace pc::host

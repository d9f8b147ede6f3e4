// The door log: what a program tells the sysop's log about its run (the
// machine's log, KRPC_LOG on Linux). One line when the call's facts are
// known (program, node, caller, line, terminal), every message the program
// shows (the console unit passes them on), and one line at the end (exit
// code and why). Lines that come before the start line are held until it
// is written, so each run reads in order.
#pragma once
#include <string>
#include <string_view>

#include "doorkit/startup/callinfo.h"

namespace door {

// How a run ended.
enum class RunEnd { kQuit, kHangUp, kTimeUp, kIdle, kError, kInterrupted };

// Unit start, first of the library: holds the log until the start line and
// registers the exit procedure that writes the end line (it runs last).
void DoorLogStart();
// The start line, written once; the lines held so far follow it. A run that
// ends before it is written gets it at the end, with what was known.
void DoorLogCallKnown();
// What the caller's terminal turned out to be, for the start line.
void DoorLogTerminal(std::string terminal);
// The caller's line was found gone.
void DoorLogHangUp();
// The caller's line as the log names it: "COM1 (KRPC_COM1=fd:13, a
// socket)", "none" in local mode, "" before the port is decided.
std::string CallLineText();
// The COM port of the caller's line, 0 when it is not one of ours.
int CallCom();

// ---- the decisions, apart from their effects ----

// "start orbflip: node 1, caller \"Test Caller\", line COM1 (KRPC_COM1=...), terminal ANSI".
// `line` is the machine's description of the port's line ("" when none).
std::string DoorLogStartText(const CallInfoRecord& ci, std::string_view program, std::string_view line,
                             std::string_view terminal);
// Why a run ended with `code`: a noted hang-up, the time limit, the
// inactivity limit, SIGINT (130), a silent exit code 1 (only a lost caller
// ends so), else an error.
RunEnd RunEndFor(int code, bool hangUpNoted, bool timeUp, bool idle, int messagesShown);
// "exit 0: quit".
std::string DoorLogExitText(int code, RunEnd why);
// The terminal of a call that got through start-up, in words.
std::string TerminalKind(const CallInfoRecord& ci);

}  // namespace door

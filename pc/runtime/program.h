// The program's run-time: Halt with exit procedures, the program's
// arguments and full path, and the runner that turns Halt into an exit code.
#pragma once
#include <functional>
#include <string>
#include <vector>

namespace pc::rt {

// Thrown by Halt; caught only by RunProgram.
struct HaltSignal {
  int code;
};

// Ends the program: unwinds to the runner, which runs the exit procedures
// (newest first) and returns `code`.
[[noreturn]] void Halt(int code);

// Registers an exit procedure. Procedures run once, newest first; one that
// calls Halt changes the exit code and the rest still run.
void AddExitProc(std::function<void()> proc);

// The program's full path as a DOS path, and its arguments (1-based).
const std::string& ProgramPath();
int ParamCount();
// 0 gives the program's path; beyond the count, "".
std::string ParamStr(int i);

struct ProgramInfo {
  std::string path;               // full path of the program, DOS form
  std::vector<std::string> args;  // without the program name
};

// Runs `body` as a whole program on the current machine: resets the
// run-time, runs the body, then the exit procedures; returns the exit code
// (0 when the body returns). Anything the body throws other than Halt ends
// it with code 255 after the exit procedures ran.
int RunProgram(const ProgramInfo& info, const std::function<void()>& body);

// Inside RunProgram?
bool ProgramRunning();

// While one lives, an end that a signal asks for waits: a destructor, or
// code that undoes drawing (a window closing, a mirror update), runs to its
// end, since an exception leaving a destructor aborts the process. Nests.
class HaltHold {
 public:
  HaltHold();
  ~HaltHold();
  HaltHold(const HaltHold&) = delete;
  HaltHold& operator=(const HaltHold&) = delete;
};

// May the running program be ended from here by an exception: inside
// RunProgram, no HaltHold alive and no exception already on its way out?
bool HaltAllowedHere();

// The code the program ends with as far as it is decided: in an exit
// procedure, the code of the Halt (or 0 after the body returned).
int ExitCode();

}  // namespace pc::rt

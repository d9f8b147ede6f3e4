/*
 * Runs a program body and turns whatever ends it into an exit code. The arguments, exit procedures
 * and code sit in one State that RunProgram moves aside and puts back, so a program run inside
 * another leaves the outer one's as they were. The HaltHold count stands apart from that State, so
 * a nested run inherits it.
 */
#include "pc/runtime/program.h"

#include <cstdio>
#include <exception>

#include "pc/runtime/random.h"

namespace pc::rt {

namespace {

struct State {
  ProgramInfo info;
  std::vector<std::function<void()>> exitProcs;
  bool running = false;
  int exitCode = 0;
};

State& S() {
  static State s;
  return s;
}

// An uncaught exception is a run-time error; DOS programs report those with
// code 255 here as well.
constexpr int kRuntimeErrorCode = 255;

int g_holds = 0;

}  // namespace

void Halt(int code) { throw HaltSignal{code}; }

void AddExitProc(std::function<void()> proc) { S().exitProcs.push_back(std::move(proc)); }

const std::string& ProgramPath() { return S().info.path; }

int ParamCount() { return int(S().info.args.size()); }

std::string ParamStr(int i) {
  if (i == 0) return S().info.path;
  if (i < 0 || i > ParamCount()) return "";
  return S().info.args[size_t(i - 1)];
}

bool ProgramRunning() { return S().running; }

HaltHold::HaltHold() { ++g_holds; }
HaltHold::~HaltHold() { --g_holds; }

bool HaltAllowedHere() { return S().running && g_holds == 0 && std::uncaught_exceptions() == 0; }

int ExitCode() { return S().exitCode; }

int RunProgram(const ProgramInfo& info, const std::function<void()>& body) {
  State& s = S();
  State saved = std::move(s);
  s = State{};
  s.info = info;
  s.running = true;
  ResetRandom();

  int& code = s.exitCode;
  auto guard = [&code](const std::function<void()>& fn) {
    try {
      fn();
    } catch (const HaltSignal& h) {
      code = h.code;
    } catch (const std::exception& e) {
      std::fprintf(stderr, "Runtime error: %s\n", e.what());
      code = kRuntimeErrorCode;
    } catch (...) {
      std::fprintf(stderr, "Runtime error\n");
      code = kRuntimeErrorCode;
    }
  };
  guard(body);
  // Taken off the list before it runs, so a procedure that halts is not run twice, and one that
  // adds another gets that one run next. If the body calls Halt(3) and a procedure Halt(5), the
  // result is 5; procedures that just return leave 3.
  while (!s.exitProcs.empty()) {
    auto proc = std::move(s.exitProcs.back());
    s.exitProcs.pop_back();
    guard(proc);
  }
  // Copied out first: code refers into s, which the next line overwrites.
  const int result = code;
  s = std::move(saved);
  return result;
}

}  // namespace pc::rt

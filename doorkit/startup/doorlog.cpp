#include "doorkit/startup/doorlog.h"

#include <memory>
#include <vector>

#include "doorkit/comm/terminal.h"
#include "doorkit/startup/timers.h"
#include "pc/machine/machine.h"
#include "pc/runtime/console.h"
#include "pc/runtime/program.h"

namespace door {

namespace {

struct LogState {
  bool started = false;
  bool startWritten = false;
  bool hangUp = false;
  std::string terminal;
  std::vector<std::string> held;
  // Where lines go once the start line is out: the machine's own sink.
  pc::Machine::LogSink out;
};

std::shared_ptr<LogState> g_log;

// The program's name: the last part of its path, without an extension.
std::string ProgramName() {
  std::string path = pc::rt::ProgramPath();
  const size_t slash = path.find_last_of("\\/:");
  if (slash != std::string::npos) path = path.substr(slash + 1);
  const size_t dot = path.rfind('.');
  if (dot != std::string::npos && dot > 0) path = path.substr(0, dot);
  return path;
}

}  // namespace

int CallCom() {
  const CallInfoRecord& ci = CallInfo();
  if (ci.underHost || ci.portSlot == 255 || ci.portSlot == 0) return 0;
  return ci.portKind == 0 || ci.portKind == 255 ? ci.portSlot : ci.portNumber + 1;
}

std::string CallLineText() {
  const CallInfoRecord& ci = CallInfo();
  if (ci.underHost) return ci.remote ? "the host BBS's service" : "none";
  if (ci.portSlot == 255) return "";
  if (ci.portSlot == 0) return "none";
  const int com = CallCom();
  const std::string what = pc::M().DescribeLine(com);
  return "COM" + std::to_string(com) + (what.empty() ? "" : " (" + what + ")");
}

namespace {

void WriteStart(LogState& s) {
  if (s.startWritten) return;
  s.startWritten = true;
  if (!s.out) return;
  s.out(DoorLogStartText(CallInfo(), ProgramName(), CallLineText(), s.terminal));
  for (const std::string& line : s.held) s.out(line);
  s.held.clear();
}

void Stop(const std::shared_ptr<LogState>& s, int code) {
  if (!s->started) return;
  WriteStart(*s);
  const TimeLimit& limit = CallTimeLimit();
  const bool timeUp = !CallInfo().unlimitedTime && limit.Expired();
  const RunEnd why = RunEndFor(code, s->hangUp, timeUp, CallerWasIdle(), pc::rt::MessagesShown());
  if (s->out) s->out(DoorLogExitText(code, why));
  // The machine's sink back as it was.
  pc::M().SetLogSink(s->out);
  s->started = false;
}

}  // namespace

void DoorLogStart() {
  g_log.reset();
  // Only a program's run has an end to write; outside one nothing is held.
  if (!pc::rt::ProgramRunning()) return;
  pc::Machine& m = pc::M();
  auto s = std::make_shared<LogState>();
  s->started = true;
  s->out = m.SetLogSink(nullptr);
  if (s->out) {
    m.SetLogSink([weak = std::weak_ptr<LogState>(s)](std::string_view line) {
      auto s = weak.lock();
      if (!s) return;
      if (s->startWritten)
        s->out(line);
      else
        s->held.emplace_back(line);
    });
  }
  g_log = s;
  pc::rt::AddExitProc([s] { Stop(s, pc::rt::ExitCode()); });
}

void DoorLogCallKnown() {
  if (g_log && g_log->started) WriteStart(*g_log);
}

void DoorLogTerminal(std::string terminal) {
  if (g_log) g_log->terminal = std::move(terminal);
}

void DoorLogHangUp() {
  if (g_log) g_log->hangUp = true;
}

std::string DoorLogStartText(const CallInfoRecord& ci, std::string_view program, std::string_view line,
                             std::string_view terminal) {
  auto known = [](std::string_view v) { return v.empty() ? std::string("not known") : std::string(v); };
  return "start " + std::string(program) + ": node " + (ci.node ? std::to_string(ci.node) : "not known") + ", caller " +
         (ci.userName.empty() ? "not known" : "\"" + ci.userName + "\"") + ", line " + known(line) + ", terminal " +
         known(terminal);
}

RunEnd RunEndFor(int code, bool hangUpNoted, bool timeUp, bool idle, int messagesShown) {
  if (hangUpNoted) return RunEnd::kHangUp;
  if (code == 0) return timeUp ? RunEnd::kTimeUp : idle ? RunEnd::kIdle : RunEnd::kQuit;
  if (code == 130) return RunEnd::kInterrupted;
  if (code == 1 && messagesShown == 0) return RunEnd::kHangUp;
  return RunEnd::kError;
}

std::string DoorLogExitText(int code, RunEnd why) {
  static constexpr const char* kWhy[] = {"quit", "hang-up", "time up", "idle", "error", "interrupted"};
  return "exit " + std::to_string(code) + ": " + kWhy[int(why)];
}

std::string TerminalKind(const CallInfoRecord& ci) {
  if (!ci.remote) return "local";
  if (ci.ripActive) {
    std::string v = "RIPscrip " + std::to_string(ci.ripMajor) + "." + (ci.ripMinor < 10 ? "0" : "") +
                    std::to_string(ci.ripMinor) + ", vendor " + std::to_string(ci.ripVendor);
    return ci.underHost ? v : v + (ci.ripTerminal == RipTerminal::kCompat ? ", compat" : ", full");
  }
  return ci.underHost ? "text (host BBS)" : "ANSI";
}

}  // namespace door

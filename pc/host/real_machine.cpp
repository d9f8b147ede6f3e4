#include "pc/host/real_machine.h"

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <vector>

#include "pc/bios/bios.h"
#include "pc/devices/pic8259.h"
#include "pc/dos/service.h"
#include "pc/drivers/int14.h"
#include "pc/host/lines/com_ports.h"
#include "pc/host/lines/hangup.h"
#include "pc/host/lines/host_line.h"
#include "pc/host/terminal/sysop_console.h"
#include "pc/runtime/program.h"

extern char** environ;

namespace pc::host {

std::unique_ptr<Machine> BuildRealMachine() {
  auto m = std::make_unique<Machine>(std::make_unique<RealClock>());
  for (char** e = environ; e && *e; ++e) {
    if (std::strncmp(*e, "KRPC_", 5) != 0) continue;
    const char* eq = std::strchr(*e, '=');
    if (!eq) continue;
    m->SetSetting(std::string(*e, size_t(eq - *e)), std::string(eq + 1));
  }
  m->Own(std::make_unique<devices::Pic8259Pair>(*m));
  // BIOS video, keyboard, clock and mouse, shown on the sysop's terminal or
  // headless.
  bios::InstallBios(*m);
  AttachSysopConsole(*m);
  dos::InstallDos(*m);
  // COM1-COM8 per KRPC_COMn, and the int 14h driver per KRPC_INT14. A
  // line that opens on the sysop's terminal takes it from the console.
  SetLineDescriptorHandler(CallersLineUses);
  drivers::InstallInt14FromSetting(*m, InstallComPorts(*m));
  return m;
}

std::string DosPathOfHost(const std::string& hostPath) { return dos::DosPathOfHost(hostPath); }

namespace {
std::string SelfPath(const char* argv0) {
  std::vector<char> buf(PATH_MAX + 1);
  ssize_t n = readlink("/proc/self/exe", buf.data(), PATH_MAX);
  if (n > 0) return std::string(buf.data(), size_t(n));
  return argv0 ? argv0 : "";
}
}  // namespace

int RunMain(int argc, char** argv, const std::function<void()>& body) {
  auto machine = BuildRealMachine();
  MachineScope scope(*machine);
  rt::ProgramInfo info;
  info.path = DosPathOfHost(SelfPath(argc > 0 ? argv[0] : nullptr));
  for (int i = 1; i < argc; ++i) info.args.emplace_back(argv[i]);

  // A signal that ends the program (hangup.h) does so where the program
  // waits for something, never in the middle of an update: Halt, so that
  // its exit procedures give back vectors, lines, terminals and files.
  // SIGTERM and a SIGHUP without a line end it with code 1, as a hang-up.
  NoteProgramListens(true);
  bool halted = false;
  Machine& m = *machine;
  Registration wake = m.WatchFd(SignalWakeFd(), POLLIN, [&m, &halted](short) {
    const int sig = EndingSignal();
    if (sig != 0 && !halted && rt::ProgramRunning()) {
      if (!m.idling()) return;  // left readable: acted on at the next wait
      DrainSignalWake();
      halted = true;
      rt::Halt(sig == SIGINT ? 128 + SIGINT : 1);
    }
    DrainSignalWake();
  });
  int code = rt::RunProgram(info, body);
  wake.Reset();
  // The terminals are restored with the machine; a program ended by SIGINT
  // then ends by it.
  machine.reset();
  NoteProgramListens(false);
  if (EndingSignal() == SIGINT) {
    ::signal(SIGINT, SIG_DFL);
    ::raise(SIGINT);
  }
  return code;
}

}  // namespace pc::host

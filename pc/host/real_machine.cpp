#include "pc/host/real_machine.h"

#include <unistd.h>

#include <climits>
#include <cstring>
#include <vector>

#include "pc/bios/bios.h"
#include "pc/devices/pic8259.h"
#include "pc/dos/service.h"
#include "pc/drivers/int14.h"
#include "pc/host/lines/com_ports.h"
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
  int code = rt::RunProgram(info, body);
  // The terminal is restored with the machine; a program ended by a signal
  // then ends by it.
  machine.reset();
  RaisePendingSignal();
  return code;
}

}  // namespace pc::host

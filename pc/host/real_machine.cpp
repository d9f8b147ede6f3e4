#include "pc/host/real_machine.h"

#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "pc/bios/bios.h"
#include "pc/devices/pic8259.h"
#include "pc/dos/service.h"
#include "pc/drivers/int14.h"
#include "pc/host/lines/com_ports.h"
#include "pc/host/lines/hangup.h"
#include "pc/host/lines/host_line.h"
#include "pc/host/lines/inherited.h"
#include "pc/host/program_log.h"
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
  m->SetEndingSignalSource(EndingSignal);
  // Before anything can have a message for it.
  InstallProgramLog(*m);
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

std::string StartedProgramPath(const char* argv0, const std::string& gamesDir) {
  std::vector<char> buf(PATH_MAX + 1);
  const ssize_t n = readlink("/proc/self/exe", buf.data(), PATH_MAX);
  const std::string exe = n > 0 ? std::string(buf.data(), size_t(n)) : "";
  struct stat self {};
  if (!argv0 || !*argv0) return exe;
  if (stat("/proc/self/exe", &self) != 0) return exe.empty() ? argv0 : exe;
  const auto isSelf = [&self](const std::string& p) {
    struct stat st {};
    return stat(p.c_str(), &st) == 0 && st.st_dev == self.st_dev && st.st_ino == self.st_ino;
  };
  // The file the name was found as, the way execvp finds it: a name with a
  // slash as it stands, any other along PATH (an empty entry is ".").
  std::string found;
  const std::string name = argv0;
  if (name.find('/') != std::string::npos) {
    found = name;
  } else {
    const char* env = std::getenv("PATH");
    const std::string path = env ? env : "/usr/local/bin:/usr/bin:/bin";
    for (size_t at = 0;;) {
      const size_t end = std::min(path.find(':', at), path.size());
      const std::string dir = end > at ? path.substr(at, end - at) : ".";
      if (access((dir + "/" + name).c_str(), X_OK) == 0) {
        found = dir + "/" + name;
        break;
      }
      if (end == path.size()) break;
      at = end + 1;
    }
  }
  // argv[0] is whatever the parent chose: it counts only when it names this
  // very program.
  if (found.empty() || !isSelf(found)) return exe;
  // The file's name in its directory, the directory without links.
  const auto inRealDir = [](const std::string& file) -> std::string {
    const size_t slash = file.rfind('/');
    const std::string dir = slash == 0 ? "/" : file.substr(0, slash);
    char* real = realpath(dir.c_str(), nullptr);
    if (!real) return "";
    std::string full = real;
    std::free(real);
    if (full.back() != '/') full += '/';
    return full + file.substr(slash + 1);
  };
  const std::string full = inRealDir(found);
  if (full.empty()) return exe;
  // A link in the games directory that leads to another link: that one.
  std::error_code ec;
  if (full.substr(0, full.rfind('/')) == std::filesystem::weakly_canonical(gamesDir, ec).string()) {
    const std::filesystem::path link(full);
    const std::filesystem::path to = std::filesystem::read_symlink(link, ec);
    if (!ec) {
      const std::string next = (to.is_absolute() ? to : link.parent_path() / to).string();
      if (std::filesystem::is_symlink(next, ec) && isSelf(next)) {
        const std::string home = inRealDir(next);
        if (!home.empty()) return home;
      }
    }
  }
  return full;
}

int RunMain(int argc, char** argv, const std::function<void()>& body) {
  // Before anything else: which descriptors the program was given, before
  // it opens any of its own; then the signal handlers, so that a BBS's
  // SIGHUP in the first moment ends the program as a hang-up, not by the
  // signal (one that comes before the program runs is acted on at its
  // first wait).
  NoteInheritedDescriptors();
  NoteProgramListens(true);
  auto machine = BuildRealMachine();
  MachineScope scope(*machine);
  rt::ProgramInfo info;
  info.path = DosPathOfHost(StartedProgramPath(argc > 0 ? argv[0] : nullptr));
  for (int i = 1; i < argc; ++i) info.args.emplace_back(argv[i]);

  // A signal that ends the program (hangup.h) does so where the program
  // waits for something (its own idle), never in the middle of an update
  // nor while a destructor or an undo of drawing runs: Halt, so that its
  // exit procedures give back vectors, lines, terminals and files.
  // SIGTERM and a SIGHUP without a line end it with code 1, as a hang-up.
  bool halted = false;
  Machine& m = *machine;
  // The wake-up only ends the sleep; the idle work below acts on it.
  Registration wake = m.WatchFd(SignalWakeFd(), POLLIN, [](short) { DrainSignalWake(); });
  Registration end = m.AddIdleWork([&halted] {
    const int sig = EndingSignal();
    if (sig == 0 || halted || !rt::HaltAllowedHere()) return;
    halted = true;
    rt::Halt(sig == SIGINT ? 128 + SIGINT : 1);
  });
  int code = rt::RunProgram(info, body);
  end.Reset();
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

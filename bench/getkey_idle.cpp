// A door waiting in GetKey for 60 seconds on the real machine, with a caller
// connected to COM1 over loopback telnet who types nothing, and the CPU time
// that wait uses (user + system, of the waiting thread). Target: under
// 100 ms.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "bench/loopback.h"
#include "doorkit/comm/comport.h"
#include "doorkit/comm/hostservice.h"
#include "doorkit/comm/mouse.h"
#include "doorkit/comm/multitasker.h"
#include "doorkit/comm/terminal.h"
#include "doorkit/startup/callinfo.h"
#include "doorkit/startup/timers.h"
#include "pc/host/real_machine.h"
#include "pc/runtime/program.h"

namespace {

constexpr int kWaitSeconds = 60;

struct Cpu {
  double user = 0, system = 0;
  double total() const { return user + system; }
  Cpu operator-(const Cpu& o) const { return Cpu{user - o.user, system - o.system}; }
};

Cpu ThreadCpu() {
  rusage ru;
  getrusage(RUSAGE_THREAD, &ru);
  return Cpu{double(ru.ru_utime.tv_sec) + double(ru.ru_utime.tv_usec) / 1e6,
             double(ru.ru_stime.tv_sec) + double(ru.ru_stime.tv_usec) / 1e6};
}

using kr::bench::FreeLoopbackPort;
using kr::bench::Loopback;

// The caller: connects (retrying while the door is not listening yet),
// then only reads what the door sends until `stop` or the door hangs up.
// Bounded: gives up connecting after 10 s, and reads at most 90 s.
void Caller(uint16_t port, const std::atomic<bool>& stop) {
  using Clock = std::chrono::steady_clock;
  int fd = -1;
  for (auto until = Clock::now() + std::chrono::seconds(10); Clock::now() < until && !stop;) {
    fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a = Loopback(port);
    if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) break;
    close(fd);
    fd = -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  if (fd < 0) return;
  char buf[512];
  for (auto until = Clock::now() + std::chrono::seconds(90); Clock::now() < until && !stop;) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 200) > 0 && read(fd, buf, sizeof buf) <= 0) break;
  }
  close(fd);
}

void BM_GetKeyIdle60s(benchmark::State& state) {
  uint16_t port = FreeLoopbackPort();
  if (port == 0) {
    state.SkipWithError("no free loopback port");
    return;
  }
  setenv("KRPC_COM1", ("telnet-listen:127.0.0.1:" + std::to_string(port)).c_str(), 1);
  for (auto _ : state) {
    std::atomic<bool> stop{false};
    std::thread caller(Caller, port, std::cref(stop));
    auto m = pc::host::BuildRealMachine();
    pc::MachineScope scope(*m);
    Cpu cpu;
    double wall = 0;
    uint8_t key = 0;
    int code = pc::rt::RunProgram(pc::rt::ProgramInfo{"C:\\BENCH\\GETKEY.EXE", {}}, [&] {
      using namespace door;
      DetectMultitasker();
      HostClientStart();
      ComStartUnit();
      MouseStart();
      TerminalStart();
      ResetCallInfo();
      CallInfoRecord& ci = CallInfo();
      ci.userName = "BENCH CALLER";
      ci.remote = true;
      ci.portSlot = 1;
      ci.inactivityMinutes = 0;  // only the time limit ends the wait
      ComOpen(1, 8, 32, false);  // waits for the caller
      CallTimeLimit().Start(kWaitSeconds);
      auto t0 = std::chrono::steady_clock::now();
      Cpu cpu0 = ThreadCpu();
      key = GetKey();
      cpu = ThreadCpu() - cpu0;
      wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    });
    stop = true;
    caller.join();
    state.counters["cpu_ms"] = cpu.total() * 1000;
    state.counters["wall_s"] = wall;
    std::printf(
        "GetKey waiting %.1f s with a telnet caller: %.2f ms CPU (%.2f user, %.2f system; target < 100 ms), "
        "key %u, exit %d\n",
        wall, cpu.total() * 1000, cpu.user * 1000, cpu.system * 1000, key, code);
  }
}
BENCHMARK(BM_GetKeyIdle60s)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();

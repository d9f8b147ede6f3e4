// A door writing to a socket line held to its port speed (KRPC_COM1=fd:N,
// timing=on) on the real machine: the bytes a second the caller receives
// against the port's speed (target: within a few per cent of it) and the
// door's CPU time per kilobyte, at 2400, 9600, 38400 and 57600 bps.
#include <benchmark/benchmark.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "doorkit/comm/comport.h"
#include "doorkit/comm/hostservice.h"
#include "doorkit/comm/multitasker.h"
#include "doorkit/startup/callinfo.h"
#include "pc/host/real_machine.h"
#include "pc/runtime/program.h"

namespace {

using Clock = std::chrono::steady_clock;

double ThreadCpuSeconds() {
  rusage ru;
  getrusage(RUSAGE_THREAD, &ru);
  return double(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) + double(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
}

// The caller: reads `want` bytes (or gives up after 30 s), noting when the
// first and the last arrived.
struct Reception {
  size_t bytes = 0;
  Clock::time_point first, last;
};

void Receive(int fd, size_t want, Reception& r) {
  char buf[4096];
  const auto until = Clock::now() + std::chrono::seconds(30);
  while (r.bytes < want && Clock::now() < until) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 200) <= 0) continue;
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) break;
    const auto now = Clock::now();
    if (r.bytes == 0) r.first = now;
    r.last = now;
    r.bytes += size_t(n);
  }
}

void BM_TimedLine(benchmark::State& state) {
  const int bps = int(state.range(0));
  const uint8_t code = uint8_t(state.range(1));
  int sv[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) {
    state.SkipWithError("no socket pair");
    return;
  }
  setenv("KRPC_COM1", ("fd:" + std::to_string(sv[1]) + ",timing=on").c_str(), 1);
  setenv("KRPC_CONSOLE", "none", 1);
  // Three seconds of the line's time, in screens of 2 KiB.
  const size_t total = size_t(bps) / 10 * 3;
  for (auto _ : state) {
    Reception r;
    std::thread caller(Receive, sv[0], total, std::ref(r));
    auto m = pc::host::BuildRealMachine();
    auto scope = std::make_unique<pc::MachineScope>(*m);
    double cpu = 0;
    pc::rt::RunProgram(pc::rt::ProgramInfo{"C:\\BENCH\\TIMING.EXE", {}}, [&] {
      using namespace door;
      DetectMultitasker();
      HostClientStart();
      ComStartUnit();
      ResetCallInfo();
      CallInfo().remote = true;
      ComOpen(1, code, 32, false);
      const double cpu0 = ThreadCpuSeconds();
      std::vector<uint8_t> screen(2048, 'x');
      for (size_t sent = 0; sent < total; sent += screen.size())
        ComWriteBlock(uint16_t(std::min(screen.size(), total - sent)), screen.data());
      ComDrainOutput();
      cpu = ThreadCpuSeconds() - cpu0;
    });
    scope.reset();
    m.reset();  // what the line still holds goes out now
    caller.join();
    const double seconds = std::chrono::duration<double>(r.last - r.first).count();
    const double rate = seconds > 0 ? double(r.bytes) / seconds : 0;
    const double port = bps / 10.0;
    state.counters["bytes_per_s"] = rate;
    state.counters["of_port_speed"] = rate / port;
    state.counters["cpu_ms_per_kb"] = cpu * 1000 / (double(r.bytes) / 1024);
    std::printf("%6d bps: %zu bytes at %.0f bytes/s (port %.0f, %.1f %%), %.3f ms CPU per KiB\n", bps, r.bytes, rate,
                port, rate / port * 100, cpu * 1000 / (double(r.bytes) / 1024));
  }
  close(sv[0]);
  close(sv[1]);
}
BENCHMARK(BM_TimedLine)
    ->Args({2400, 5})
    ->Args({9600, 7})
    ->Args({38400, 9})
    ->Args({57600, 14})
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();

// Idles the real machine for 10 seconds, as a door waiting for a key does,
// and reports the CPU time it used (user + system). Target: under 20 ms.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cstdio>

#include "pc/host/real_machine.h"

namespace {

double CpuSeconds() {
  rusage ru;
  getrusage(RUSAGE_SELF, &ru);
  return double(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) + double(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
}

void BM_Idle10s(benchmark::State& state) {
  auto m = pc::host::BuildRealMachine();
  pc::MachineScope scope(*m);
  for (auto _ : state) {
    double cpu0 = CpuSeconds();
    uint64_t end = m->Now() + 10 * pc::kPitHz;
    // The way a key wait idles: read the clock, give up the processor.
    while (m->Now() < end) {
      m->ReadTicks();
      m->Idle();
    }
    double cpu = CpuSeconds() - cpu0;
    state.counters["cpu_ms"] = cpu * 1000;
    std::printf("idle 10 s: %.2f ms CPU (target < 20 ms)\n", cpu * 1000);
  }
}
BENCHMARK(BM_Idle10s)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();

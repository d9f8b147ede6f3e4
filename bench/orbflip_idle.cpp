// The whole orbflip program waiting at its skill menu in local mode, its
// screen on a pseudo-terminal, for 60 seconds: the CPU time it uses (user +
// system, from /proc). Target: under 100 ms.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

// build/bin/orbflip, beside this program's build/bench.
std::string Program() {
  char buf[4096];
  const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  std::string self(buf, n > 0 ? size_t(n) : 0);
  std::string dir = self.substr(0, self.rfind('/'));
  return dir.substr(0, dir.rfind('/')) + "/bin/orbflip";
}

// CPU time of a process in seconds: the scheduler's run time (nanoseconds,
// the first field of /proc/PID/schedstat), finer than the clock ticks of
// /proc/PID/stat.
double CpuSeconds(pid_t pid) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/schedstat");
  unsigned long long ns = 0;
  f >> ns;
  return double(ns) / 1e9;
}

// Reads (and drops) the terminal's output for `seconds`.
void Drain(int master, double seconds) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  char buf[4096];
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    if (left.count() <= 0) return;
    pollfd p{master, POLLIN, 0};
    if (poll(&p, 1, int(left.count())) > 0 && read(master, buf, sizeof buf) <= 0) return;
  }
}

void BM_OrbflipIdleAtSkillMenu(benchmark::State& state) {
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
    state.SkipWithError("no pseudo-terminal");
    return;
  }
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) env.emplace_back(*e);
  env.push_back(std::string("KRPC_CONSOLE=") + ptsname(master));
  env.push_back("TERM=xterm-256color");
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string program = Program(), name = "Bench", name2 = "Sysop";
  char* argv[] = {program.data(), name.data(), name2.data(), nullptr};
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addchdir_np(&fa, "/tmp");
  pid_t pid = -1;
  const int rc = posix_spawn(&pid, program.c_str(), &fa, nullptr, argv, envp.data());
  posix_spawn_file_actions_destroy(&fa);
  if (rc != 0) {
    state.SkipWithError(("cannot start " + program).c_str());
    close(master);
    return;
  }
  for (auto _ : state) {
    Drain(master, 2.0);  // start-up and the skill menu drawn
    const double cpu0 = CpuSeconds(pid);
    Drain(master, 60.0);
    const double cpu = CpuSeconds(pid) - cpu0;
    state.counters["cpu_ms"] = cpu * 1000;
    std::printf("orbflip idle at the skill menu, 60 s: %.1f ms CPU (target < 100 ms)\n", cpu * 1000);
  }
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
  close(master);
}
BENCHMARK(BM_OrbflipIdleAtSkillMenu)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();

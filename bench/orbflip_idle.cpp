// The whole orbflip program waiting at its skill menu in local mode, its
// screen on a pseudo-terminal, for 60 seconds: the CPU time it uses (user +
// system, from /proc). Target: under 100 ms.
//
// Two hundred nodes, each a door with a connected RIPscrip caller waiting
// for a key at the board, for 30 seconds: the CPU of all of them together
// (target: under 2 % of one core) and how often each wakes up.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/socket.h>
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

// Times a process went to sleep of its own accord: each is one wake-up.
long long Sleeps(pid_t pid) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(f, line);)
    if (line.rfind("voluntary_ctxt_switches:", 0) == 0) return std::stoll(line.substr(24));
  return 0;
}

// One node: the door on a socket pair, and the caller's side of the talk
// up to the board (answer the RIPscrip query, pick Novice).
struct Node {
  pid_t pid = -1;
  int fd = -1;
  std::string seen;
  int step = 0;  // 0 query, 1 menu, 2 board, 3 waiting
  void Take() {
    char buf[65536];
    ssize_t n;
    while ((n = read(fd, buf, sizeof buf)) > 0) seen.append(buf, size_t(n));
    struct Expect {
      const char* text;
      const char* reply;
    };
    static const Expect kSteps[] = {{"RIP?\x1b[!\r", "RIPSCRIP015400"}, {"|#|#|#", "N"}, {"<>Your move.", ""}};
    while (step < 3 && seen.find(kSteps[step].text) != std::string::npos) {
      const std::string reply = kSteps[step].reply;
      if (!reply.empty() && write(fd, reply.data(), reply.size()) < 0) return;
      seen.clear();
      ++step;
    }
    if (step == 3) seen.clear();
  }
};

// Reads every node's output for `seconds` (answering as the callers do).
void Serve(std::vector<Node>& nodes, double seconds) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  std::vector<pollfd> fds;
  for (Node& n : nodes) fds.push_back(pollfd{n.fd, POLLIN, 0});
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    if (left.count() <= 0) return;
    if (poll(fds.data(), fds.size(), int(left.count())) <= 0) continue;
    for (size_t i = 0; i < fds.size(); ++i)
      if (fds[i].revents) nodes[i].Take();
  }
}

void BM_TwoHundredNodesWaitingForAKey(benchmark::State& state) {
  const int count = int(state.range(0));
  std::string program = Program();
  std::vector<Node> nodes(static_cast<size_t>(count));
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) env.emplace_back(*e);
  env.push_back("KRPC_CONSOLE=none");
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string a1 = "-c1", a2 = "-s38400", a3 = "-t60", a4 = "Bench Caller";
  char* argv[] = {program.data(), a1.data(), a2.data(), a3.data(), a4.data(), nullptr};
  for (Node& n : nodes) {
    int sv[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, sv) != 0) break;
    n.fd = sv[0];
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, sv[1], 0);
    posix_spawn_file_actions_adddup2(&fa, sv[1], 1);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addchdir_np(&fa, "/tmp");
    if (posix_spawn(&n.pid, program.c_str(), &fa, nullptr, argv, envp.data()) != 0) n.pid = -1;
    posix_spawn_file_actions_destroy(&fa);
    close(sv[1]);
  }
  for (auto _ : state) {
    Serve(nodes, 2.0);
    for (int i = 0; i < 100; ++i) {
      int ready = 0;
      for (Node& n : nodes) ready += n.step == 3;
      if (ready == count) break;
      Serve(nodes, 0.5);
    }
    Serve(nodes, 2.0);  // settled at the board
    int ready = 0;
    double cpu0 = 0;
    long long sleeps0 = 0;
    for (Node& n : nodes) {
      ready += n.step == 3;
      cpu0 += CpuSeconds(n.pid);
      sleeps0 += Sleeps(n.pid);
    }
    constexpr double kSeconds = 30;
    Serve(nodes, kSeconds);
    double cpu = -cpu0;
    long long sleeps = -sleeps0;
    for (Node& n : nodes) {
      cpu += CpuSeconds(n.pid);
      sleeps += Sleeps(n.pid);
    }
    const double percent = cpu / kSeconds * 100;
    const double wakeups = double(sleeps) / kSeconds / count;
    state.counters["cpu_percent"] = percent;
    state.counters["wakeups_per_node_s"] = wakeups;
    std::printf(
        "%d nodes waiting for a key (%d at the board), %.0f s: %.2f %% of one core together (target < 2 %%), "
        "%.2f wake-ups a second each\n",
        count, ready, kSeconds, percent, wakeups);
  }
  for (Node& n : nodes) {
    if (n.pid > 0) kill(n.pid, SIGTERM);
  }
  for (Node& n : nodes) {
    if (n.pid > 0) waitpid(n.pid, nullptr, 0);
    if (n.fd >= 0) close(n.fd);
  }
}
BENCHMARK(BM_TwoHundredNodesWaitingForAKey)->Arg(200)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();

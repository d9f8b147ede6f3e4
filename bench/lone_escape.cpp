// How soon a caller's lone ESC asks its question: gridbane on the real
// machine with a caller on COM1 over loopback telnet, who presses ESC and
// waits for "Abort this Grid?" on the line, then answers N; twenty times,
// for a RIPscrip caller (GetKey's reading of the line) and for a text caller
// (the ANSI remote console's keyboard hook). The time runs from the ESC
// byte's write to the question's arrival. The doors wait for the byte that
// could follow ESC in a key's sequence: about two BIOS ticks (55-110 ms).
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "bench/loopback.h"
#include "doorkit/startup/profile.h"
#include "games/gridbane/play.h"
#include "pc/host/real_machine.h"
#include "pc/runtime/program.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kPresses = 20;

using kr::bench::FreeLoopbackPort;
using kr::bench::Loopback;

// The caller's side: what arrived (telnet commands left in: the texts
// looked for hold none), and waits for a text, each bounded.
class Line {
 public:
  explicit Line(uint16_t port) {
    for (auto until = Clock::now() + std::chrono::seconds(10); Clock::now() < until;) {
      fd_ = socket(AF_INET, SOCK_STREAM, 0);
      sockaddr_in a = Loopback(port);
      if (connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) return;
      close(fd_);
      fd_ = -1;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  ~Line() {
    if (fd_ >= 0) close(fd_);
  }
  bool ok() const { return fd_ >= 0; }
  void Send(const std::string& s) {
    if (fd_ >= 0 && write(fd_, s.data(), s.size()) < 0) fd_ = -1;
  }
  // Where `text` arrived after `from`; npos after 10 s.
  size_t WaitFor(const std::string& text, size_t from) {
    for (auto until = Clock::now() + std::chrono::seconds(10); fd_ >= 0 && Clock::now() < until;) {
      if (size_t p = got_.find(text, from); p != std::string::npos) return p;
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, 50) <= 0) continue;
      char buf[4096];
      const ssize_t n = read(fd_, buf, sizeof buf);
      if (n <= 0) break;
      got_.append(buf, size_t(n));
    }
    return got_.find(text, from);
  }
  size_t size() const { return got_.size(); }

 private:
  int fd_ = -1;
  std::string got_;
};

struct Timings {
  std::vector<double> ms;
  bool ok = false;
};

// Plays the caller: the skill menu, then ESC, the question, N, kPresses times,
// then leaves the game.
void PlayCaller(uint16_t port, bool rip, Timings& t) {
  Line line(port);
  if (!line.ok()) return;
  size_t at = 0;
  if (rip) {
    if ((at = line.WaitFor("RIP?\x1b[!\r", 0)) == std::string::npos) return;
    line.Send("RIPSCRIP015410");  // SyncTERM
  }
  if ((at = line.WaitFor("Select A Skill Level:", at)) == std::string::npos) return;
  line.Send("N");
  if ((at = line.WaitFor(rip ? "Start Sweeping\\!" : "Start Sweeping!", at)) == std::string::npos) return;
  for (int i = 0; i < kPresses; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    const size_t from = line.size();
    const auto t0 = Clock::now();
    line.Send("\x1b");
    if (line.WaitFor("Abort this Grid?", from) == std::string::npos) return;
    t.ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    line.Send("N");
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  const size_t from = line.size();
  line.Send("\x1b");
  if (line.WaitFor("Abort this Grid?", from) == std::string::npos) return;
  line.Send("Y");
  if (line.WaitFor("High Scores", from) == std::string::npos) return;
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  line.Send("\x1b");
  t.ok = true;
  line.WaitFor("the door hangs up first", line.size());  // the door ends before the caller
}

void BM_LoneEscapeToQuestion(benchmark::State& state) {
  const bool rip = state.range(0) != 0;
  const uint16_t port = FreeLoopbackPort();
  if (port == 0) {
    state.SkipWithError("no free loopback port");
    return;
  }
  std::string tmpl = "/tmp/kr-bench-esc-XXXXXX";
  const std::string dir = mkdtemp(tmpl.data());
  std::filesystem::create_directories(dir + "/DOORS");
  setenv("KRPC_COM1", ("telnet-listen:127.0.0.1:" + std::to_string(port)).c_str(), 1);
  setenv("KRPC_DRIVES", ("C=" + dir).c_str(), 1);
  setenv("KRPC_CONSOLE", "none", 1);
  for (auto _ : state) {
    Timings t;
    std::thread caller(PlayCaller, port, rip, std::ref(t));
    auto m = pc::host::BuildRealMachine();
    pc::MachineScope scope(*m);
    door::SetProfile(door::StandardDoorProfile());
    const int code = pc::rt::RunProgram(
        pc::rt::ProgramInfo{"C:\\DOORS\\GRIDBANE.EXE", {"-c1", "-s38400", "-t30", "Bench", "Caller"}},
        [] { gridbane::RunGridbane(); });
    caller.join();
    if (!t.ok || t.ms.empty()) {
      state.SkipWithError("the caller did not get every question");
      break;
    }
    std::sort(t.ms.begin(), t.ms.end());
    double sum = 0;
    for (double v : t.ms) sum += v;
    state.counters["mean_ms"] = sum / double(t.ms.size());
    state.counters["median_ms"] = t.ms[t.ms.size() / 2];
    state.counters["max_ms"] = t.ms.back();
    std::printf("%s caller: ESC to \"Abort this Grid?\" over %zu presses: median %.1f ms, max %.1f ms; exit %d\n",
                rip ? "RIPscrip" : "text", t.ms.size(), t.ms[t.ms.size() / 2], t.ms.back(), code);
  }
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_LoneEscapeToQuestion)->Arg(1)->Arg(0)->ArgName("rip")->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();

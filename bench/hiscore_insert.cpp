// One high-score insertion under the file lock on a two-node system, with
// no other node contending: lock, read the table, move, write, unlock.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "doorkit/files/hiscore.h"
#include "doorkit/startup/profile.h"
#include "pc/dos/service.h"
#include "pc/host/real_machine.h"
#include "pc/runtime/program.h"

namespace {

void BM_LockedHiScoreInsert(benchmark::State& state) {
  char tmpl[] = "/tmp/kr_bench_hsc_XXXXXX";
  std::string dir = mkdtemp(tmpl);
  auto m = pc::host::BuildRealMachine();
  pc::MachineScope scope(*m);
  if (!pc::dos::DosService::Of(*m)) pc::dos::InstallDos(*m, pc::dos::StartEnvironment::kEmpty);
  door::SetProfile(door::StandardDoorProfile());
  pc::rt::RunProgram({pc::host::DosPathOfHost(dir + "/ORBFLIP.EXE"), {}}, [&] {
    door::FileShareInit();
    door::SetMultinode(true);
    door::HiScore hs;
    door::HiScoreInit(hs, "ORBFLIP.HSC", 3);
    door::HiScoreOpen(hs);
    door::HiScoreEntry e;
    e.name = "Benchmark";
    const door::HiScoreBetter better = [](const door::HiScoreEntry& a, const door::HiScoreEntry& b) {
      return door::GetWord(a.gameData.data(), 0) >= door::GetWord(b.gameData.data(), 0);
    };
    uint16_t score = 0;
    for (auto _ : state) {
      door::PutWord(e.gameData.data(), 0, ++score);
      benchmark::DoNotOptimize(door::HiScoreInsert(hs, e, 1 + score % 3, better));
    }
    door::HiScoreClose(hs);
  });
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_LockedHiScoreInsert);

}  // namespace

BENCHMARK_MAIN();

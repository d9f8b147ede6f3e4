// Several processes inserting into one high-score file at once, each on the
// real machine's clock so that the lock retries really wait.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <set>
#include <tuple>

#include "bbsfiles/config.h"
#include "doorkit/files/hiscore.h"
#include "files_fixture.h"
#include "pc/host/real_machine.h"

namespace door::testing {
namespace {

constexpr int kProcesses = 8;
constexpr int kPerProcess = 200;

// Only 37 different scores come out, so 1600 offers give many ties. For p = 1 and i = 2: 7919 +
// 209458 = 217377, which leaves 2.
uint16_t ScoreOf(int p, int i) { return uint16_t((p * 7919 + i * 104729) % 37); }
// Spreads each process over the three tables. Score and table both repeat after 37 * 3 = 111
// steps, so one process offers an equal result to the same table twice, for example at i = 10 and
// i = 121.
int TableOf(int p, int i) { return (p + i) % 3 + 1; }

// Process and index go into the game data as well as the name, so an entry read back can be
// checked against the very offer it came from.
HiScoreEntry Offered(int p, int i) {
  HiScoreEntry e;
  e.name = "P" + std::to_string(p) + "-" + std::to_string(i);
  PutWord(e.gameData.data(), 0, ScoreOf(p, i));
  PutByte(e.gameData.data(), 2, uint8_t(p));
  PutWord(e.gameData.data(), 3, uint16_t(i));
  return e;
}

const HiScoreBetter kHigher = [](const HiScoreEntry& a, const HiScoreEntry& b) {
  return GetWord(a.gameData.data(), 0) > GetWord(b.gameData.data(), 0);
};

// One node's game runs: the configuration makes the system multinode.
[[noreturn]] void Worker(const TempDir& dir, int p) {
  auto m = pc::host::BuildRealMachine();
  pc::MachineScope scope(*m);
  if (!pc::dos::DosService::Of(*m)) pc::dos::InstallDos(*m, pc::dos::StartEnvironment::kEmpty);
  SetProfile(StandardDoorProfile());
  int code = pc::rt::RunProgram({dir.Dos("ORBFLIP.EXE"), {}}, [&] {
    FileShareInit();
    bbs::BbsFilesInit();
    bbs::HomeDirectory() = dir.Dos();
    // Without multinode the lock functions make no DOS calls and the processes would write over
    // each other. The child then ends with 10 + 9 = 19 instead of running a test that proves
    // nothing.
    if (!bbs::OpenBbsFiles(bbs::kConfigFile) || !Multinode()) pc::rt::Halt(9);
    HiScore hs;
    HiScoreInit(hs, "ORBFLIP.HSC", 3);
    HiScoreOpen(hs);
    for (int i = 0; i < kPerProcess; ++i) HiScoreInsert(hs, Offered(p, i), TableOf(p, i), kHigher);
    HiScoreClose(hs);
    bbs::CloseBbsFiles();
    pc::rt::Halt(0);
  });
  // _exit skips the exit handlers and the destructors of the test process whose copy this child
  // is.
  _exit(code == 0 ? 0 : 10 + code);
}

class HiScoreProcesses : public FilesTest {};

TEST_F(HiScoreProcesses, EightNodesInsertAtOnceAndEveryTableHoldsTheTenBest) {
  // A two-node configuration and a fresh file, made before anyone starts.
  bbs::ConfigRecord cfg;
  cfg.Set(bbs::cfg::version, 400);
  cfg.Set(bbs::cfg::thisNode, 1);
  cfg.Set(bbs::cfg::nodeCount, 2);
  cfg.Set(bbs::cfg::stepEDone, true);
  cfg.Set(bbs::cfg::stepFDone, true);
  WriteHostFile(dir_.Host("CONFIG.KR2"), std::vector<uint8_t>(cfg.bytes.begin(), cfg.bytes.end()));
  // Makes the file in one process beforehand, so the workers compete only over insertions and
  // `before` is a fixed state to compare with.
  ASSERT_EQ(Run(
                [] {
                  HiScore hs;
                  HiScoreInit(hs, "ORBFLIP.HSC", 3);
                  HiScoreOpen(hs);
                  HiScoreClose(hs);
                },
                dir_.Dos("ORBFLIP.EXE")),
            0);
  const auto before = ReadHostFile(dir_.Host("ORBFLIP.HSC"));
  ASSERT_EQ(before.size(), 3981u);

  // Empties the stdio buffers, since each child would otherwise inherit a copy of text not yet
  // written.
  std::fflush(nullptr);
  auto start = std::chrono::steady_clock::now();
  std::vector<pid_t> kids;
  for (int p = 0; p < kProcesses; ++p) {
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    // The child stays inside Worker, so only the parent fills `kids` and goes on with the loop.
    if (pid == 0) Worker(dir_, p);
    kids.push_back(pid);
  }
  for (pid_t pid : kids) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    // The status shown is the raw wait status: exit code 19 appears as 19 * 256 = 4864.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
  }
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("%d processes x %d insertions: %.2f s\n", kProcesses, kPerProcess, seconds);
  RecordProperty("seconds", std::to_string(seconds));

  const auto after = ReadHostFile(dir_.Host("ORBFLIP.HSC"));
  ASSERT_EQ(after.size(), before.size());
  // Insertions may change records only; the 12-byte header and the 129-byte user header keep their
  // bytes.
  EXPECT_TRUE(std::equal(before.begin(), before.begin() + 141, after.begin())) << "header or user header changed";

  for (int t = 1; t <= 3; ++t) {
    std::vector<uint16_t> offered;
    for (int p = 0; p < kProcesses; ++p)
      for (int i = 0; i < kPerProcess; ++i)
        if (TableOf(p, i) == t) offered.push_back(ScoreOf(p, i));
    // Sorting through reverse iterators gives descending order. Each table gets over 500 offers,
    // so the resize only cuts.
    std::sort(offered.rbegin(), offered.rend());
    offered.resize(10);

    std::vector<uint16_t> held;
    std::set<std::pair<int, int>> seen;
    std::vector<std::tuple<uint16_t, int, int>> placed;  // score, process, index
    for (int place = 1; place <= 10; ++place) {
      // Tables lie one after the other, ten records each: table 2 place 1 is at 141 + 10 * 128 =
      // 1421.
      HiScoreEntry e = HiScoreEntry::Decode(after.data() + 141 + ((t - 1) * 10 + place - 1) * 128);
      ASSERT_FALSE(e.empty()) << "table " << t << " place " << place;
      int p = GetByte(e.gameData.data(), 2), i = GetWord(e.gameData.data(), 3);
      // Both numbers come from the file, so they are checked before they serve to work out the
      // offer again.
      ASSERT_TRUE(p < kProcesses && i < kPerProcess);
      // The entry is one that was offered to this table, whole and once.
      EXPECT_EQ(TableOf(p, i), t);
      EXPECT_EQ(e.name, Offered(p, i).name);
      EXPECT_EQ(GetWord(e.gameData.data(), 0), ScoreOf(p, i));
      EXPECT_TRUE(seen.insert({p, i}).second);
      held.push_back(ScoreOf(p, i));
      placed.emplace_back(ScoreOf(p, i), p, i);
    }
    // Only scores are compared, because which of several equal entries from different processes
    // gets in depends on timing.
    EXPECT_EQ(held, offered) << "table " << t;
    // Tie order: one node's equal results stay in the order it offered them,
    // and none of its earlier equal results is missing.
    for (auto [s, p, i] : placed) {
      // Within 200 offers the only earlier match is 111 steps back, so for i = 150 it is j = 39.
      // That one was inserted first and must stand higher in the table.
      for (int j = 0; j < i; ++j) {
        if (TableOf(p, j) != t || ScoreOf(p, j) != s) continue;
        auto it = std::find(placed.begin(), placed.end(), std::tuple<uint16_t, int, int>{s, p, j});
        EXPECT_NE(it, placed.end()) << "P" << p << "-" << j << " lost to a later equal P" << p << "-" << i;
        auto self = std::find(placed.begin(), placed.end(), std::tuple<uint16_t, int, int>{s, p, i});
        EXPECT_LT(it, self);
      }
    }
  }
}

}  // namespace
}  // namespace door::testing

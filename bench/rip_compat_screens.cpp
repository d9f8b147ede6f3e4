// What each screen of the three games costs a RIPscrip caller in the
// compat form (what SyncTERM and RIPtermJS draw) against the full
// RIPscrip 1.54 form: the bytes on the line and the seconds they take at
// 2400 bps (ten bits a byte). Each game is played through the same tour
// on a virtual machine for both kinds of terminal; a screen is what the
// caller receives between two steps of the tour.
//
//   build/bench/bench_rip_compat_screens
//
// Counters per screen: full_bytes, compat_bytes, compat_vs_full (compat
// bytes over full bytes), full_s_2400, compat_s_2400.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "doorkit/startup/profile.h"
#include "games/gridbane/play.h"
#include "games/orbflip/play.h"
#include "games/tilewick/play.h"
#include "pc/sim/virtual_machine.h"
#include "tests/support/reactive_caller.h"

namespace {

constexpr char kEndScene[] = "|#|#|#\r\n";

struct Step {
  const char* trigger;
  const char* reply;
  uint64_t delayMs = 50;
  const char* compatTrigger = nullptr;  // what the compat form sends instead
};

// A screen: the bytes between two steps of the tour (-1: the start).
struct Screen {
  const char* name;
  int from, to;
};

struct Tour {
  const char* program;  // C:\DOORS\<program>.EXE
  door::DoorProfile (*profile)();
  void (*run)();
  std::vector<Step> steps;
  std::vector<Screen> screens;
};

// The bytes of each screen of `tour` for one kind of terminal.
std::vector<size_t> ScreenBytes(const Tour& tour, bool compat) {
  char tmpl[] = "/tmp/kr-rip-compat-bench-XXXXXX";
  const std::string dir = mkdtemp(tmpl);
  std::filesystem::create_directories(dir + "/DOORS");
  std::vector<size_t> sizes;
  {
    pc::sim::SimConfig cfg;
    cfg.settings["KRPC_DRIVES"] = "C=" + dir;
    cfg.settings["KRPC_RIP"] = compat ? "auto" : "full";
    pc::sim::VirtualMachine vm(cfg);
    auto& caller = vm.machine().Own(std::make_unique<kr::testing::ReactiveCaller>(
        vm.machine(), true, compat ? "RIPSCRIP015410" : "RIPSCRIP015400"));
    vm.AttachLine(1, caller);
    for (const Step& s : tour.steps)
      caller.On(compat && s.compatTrigger ? s.compatTrigger : s.trigger, s.reply, s.delayMs);
    vm.Run(pc::rt::ProgramInfo{std::string("C:\\DOORS\\") + tour.program + ".EXE",
                               {"-c1", "-s38400", "-t30", "Bench", "Caller"}},
           [&] {
             door::SetProfile(tour.profile());
             tour.run();
           });
    for (const Screen& s : tour.screens) {
      const bool fired = caller.stepsFired() > size_t(s.to);
      sizes.push_back(fired ? caller.Between(s.from, s.to).size() : 0);
    }
  }
  std::filesystem::remove_all(dir);
  return sizes;
}

void Measure(benchmark::State& state, const Tour& tour, size_t screen) {
  size_t full = 0, compat = 0;
  for (auto _ : state) {
    full = ScreenBytes(tour, false)[screen];
    compat = ScreenBytes(tour, true)[screen];
  }
  if (full == 0 || compat == 0) {
    state.SkipWithError("the tour did not reach this screen");
    return;
  }
  state.counters["full_bytes"] = double(full);
  state.counters["compat_bytes"] = double(compat);
  state.counters["compat_vs_full"] = double(compat) / double(full);
  state.counters["full_s_2400"] = double(full) * 10 / 2400;
  state.counters["compat_s_2400"] = double(compat) * 10 / 2400;
}

const Tour kOrbflip{
    "ORBFLIP",
    door::StandardDoorProfile,
    orbflip::RunOrbflip,
    {
        {kEndScene, "N"},           // 0: the skill menu
        {"<>Your move.", "H"},      // 1: the opening screen; help
        {kEndScene, "x"},           // 2: the help box; closed
        {"<>Your move.", "A"},      // 3: the screen drawn again; about
        {kEndScene, "x"},           // 4: the about box, slid in; closed
        {"$RMF$", "S"},             // 5: the board back; high scores
        {kEndScene, "x"},           // 6: the table; closed
        {"$RMF$", "\x1b"},          // 7
        {"Abort this Game?", "Y"},  // 8
        {"Pieces", "\x1b", 1000},   // 9: the table at the end
    },
    {{"skill_menu", -1, 0},
     {"opening", 0, 1},
     {"help", 1, 2},
     {"after_help", 2, 3},
     {"about_slide", 3, 4},
     {"high_scores", 5, 6},
     {"exit_question", 7, 8}},
};

const Tour kGridbane{
    "GRIDBANE",
    door::StandardDoorProfile,
    gridbane::RunGridbane,
    {
        {kEndScene, "N"},                     // 0: the skill menu
        {"<>Start Sweeping\\!\r\n", "H"},     // 1: the Novice board; help
        {kEndScene, "x"},                     // 2: the help box
        {"<>Start Sweeping\\!\r\n", "N"},     // 3: new game
        {"Select A Skill Level:", "I"},       // 4
        {"<>Start Sweeping\\!\r\n", "N"},     // 5: the Intermediate board
        {"Select A Skill Level:", "E"},       // 6
        {"<>Start Sweeping\\!\r\n", "S"},     // 7: the Expert board; high scores
        {kEndScene, "x"},                     // 8: the table
        {"<>Start Sweeping\\!\r\n", "\x1b"},  // 9
        {"Abort this Grid?", "Y"},            // 10
        {"Time", "\x1b", 1000},               // 11
    },
    {{"skill_menu", -1, 0},
     {"novice", 0, 1},
     {"help", 1, 2},
     {"intermediate", 4, 5},
     {"expert", 6, 7},
     {"high_scores", 7, 8}},
};

const Tour kTilewick{
    "TILEWICK",
    door::PuzzleDoorProfile,
    tilewick::RunTilewick,
    {
        {kEndScene, "4"},                                 // 0: the size menu
        {kEndScene, ""},                                  // 1: the 4x4 board
        {"Level _9_))", "0", 50, "<>9<>9|#|#|#\r\n"},     // 2: the mix-up question
        {"Ok, now put it back the way it was.", "\x1a"},  // 3: high scores
        {kEndScene, "x"},                                 // 4: the table
        {"$RMF$", "\x14"},                                // 5: turns
        {"<>Ok<>^M", "O"},                                // 6: the turns box
        {"$RMF$", "\x1b"},                                // 7
        {"Abort this Puzzle?", "Y"},                      // 8
        {"Level  Turns", "\x1b", 1000},                   // 9
    },
    {{"size_menu", -1, 0}, {"board_4_and_mixup", 0, 2}, {"high_scores", 3, 4}, {"turns_box", 5, 6}},
};

void Register(const char* game, const Tour& tour) {
  for (size_t i = 0; i < tour.screens.size(); ++i) {
    const std::string name = std::string(game) + "/" + tour.screens[i].name;
    benchmark::RegisterBenchmark(name.c_str(), [&tour, i](benchmark::State& s) { Measure(s, tour, i); })
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond);
  }
}

}  // namespace

int main(int argc, char** argv) {
  Register("orbflip", kOrbflip);
  Register("gridbane", kGridbane);
  Register("tilewick", kTilewick);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

// What gridbane sends a RIPscrip caller, on the virtual machine: the bytes
// of a fresh board and of a redraw in play at each level, next to what
// drawing every cell as its own button would send, and the time of the
// largest flood clear (one click on an Expert field without mines), for
// the rules alone and with both screens drawn.
//
//   build/bench/bench_gridbane_rip
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "doorkit/comm/terminal.h"
#include "doorkit/rip/ripwriter.h"
#include "doorkit/startup/profile.h"
#include "games/gridbane/minefield.h"
#include "games/gridbane/play.h"
#include "games/gridbane/screen.h"
#include "pc/runtime/random.h"
#include "pc/sim/virtual_machine.h"
#include "tests/support/reactive_caller.h"

namespace {

using namespace gridbane;

// A program run on a fresh virtual machine with a RIP caller on COM1.
class Run {
 public:
  Run() {
    char tmpl[] = "/tmp/kr-gridbane-bench-XXXXXX";
    dir_ = mkdtemp(tmpl);
    std::filesystem::create_directories(dir_ + "/DOORS");
    pc::sim::SimConfig cfg;
    cfg.settings["KRPC_DRIVES"] = "C=" + dir_;
    vm_ = std::make_unique<pc::sim::VirtualMachine>(cfg);
    caller_ = &vm_->machine().Own(std::make_unique<kr::testing::ReactiveCaller>(vm_->machine(), true));
    vm_->AttachLine(1, *caller_);
  }
  ~Run() {
    vm_.reset();
    std::filesystem::remove_all(dir_);
  }
  // `body` runs after the door started, then the door ends.
  void Door(const std::function<void()>& body) {
    vm_->Run(pc::rt::ProgramInfo{"C:\\DOORS\\GRIDBANE.EXE", {"-c1", "-s38400", "-t30", "Bench", "Caller"}}, [&] {
      door::SetProfile(door::StandardDoorProfile());
      StartDoor();
      body();
      EndDoor();
    });
  }
  // Bytes the caller received by now (the output drained first).
  size_t Received() {
    door::WaitOutputDrained();
    return caller_->received().size();
  }

 private:
  std::string dir_;
  std::unique_ptr<pc::sim::VirtualMachine> vm_;
  kr::testing::ReactiveCaller* caller_ = nullptr;
};

// The RIP bytes `draw` sends, counted at the RIP writer, with the screen's
// cell state as DrawGameScreen leaves it before its cells (no style sent,
// the clipboard empty).
size_t RipBytesOf(const std::function<void()>& draw) {
  size_t bytes = 0;
  door::RipFlush();
  door::RipSetOutput([&](uint16_t n, const uint8_t*) { bytes += n; });
  SetCellStyle(0);
  Game().clipboardClass = kNoClass;
  draw();
  door::RipFlush();
  return bytes;
}

void EveryCellAButton() {
  const Minefield& f = Game().field;
  for (int r = 0; r < f.rows; ++r)
    for (int c = 0; c < f.columns; ++c) DrawCellButton(c, r);
}

// A game in play: the first empty cell's region cleared, then every third
// mine marked.
void PlaySome() {
  Minefield& f = Game().field;
  bool cleared = false;
  for (int c = 0; c < f.columns && !cleared; ++c)
    for (int r = 0; r < f.rows && !cleared; ++r)
      if (f.At(c, r) == kCovered && CountMines(f, c, r) == 0) {
        PlayCell(f, ScreenView(), c, r, true);
        cleared = true;
      }
  int n = 0;
  for (int c = 0; c < f.columns; ++c)
    for (int r = 0; r < f.rows; ++r)
      if (f.At(c, r) == kCoveredMine && n++ % 3 == 0) {
        f.markMode = true;
        PlayCell(f, ScreenView(), c, r, true);
      }
}

// Counters: the whole screen as the caller receives it; its cells as sent;
// the same cells drawn each as its own button; the ratio of the two.
void BM_BoardBytes(benchmark::State& state) {
  const uint8_t level = uint8_t(state.range(0));
  const bool inPlay = state.range(1) != 0;
  size_t screen = 0, cells = 0, buttons = 0;
  for (auto _ : state) {
    Run run;
    run.Door([&] {
      pc::rt::SetRandSeed(1234);
      Game().field.level = level;
      NewGame(true);
      if (inPlay) PlaySome();
      const size_t before = run.Received();
      DrawGameScreen();
      screen = run.Received() - before;
      cells = RipBytesOf(DrawAllCells);
      buttons = RipBytesOf(EveryCellAButton);
    });
  }
  state.counters["screen"] = double(screen);
  state.counters["cells"] = double(cells);
  state.counters["cells_as_buttons"] = double(buttons);
  state.counters["ratio"] = cells ? double(buttons) / double(cells) : 0;
  state.SetLabel(std::string(kLevels[level - 1].name) + (inPlay ? ", redraw in play" : ", fresh board"));
}
BENCHMARK(BM_BoardBytes)->ArgsProduct({{1, 2, 3}, {0, 1}})->Iterations(1)->Unit(benchmark::kMillisecond);

class NullView : public MinefieldView {
 public:
  void DrawCell(int c, int r, int mode) override { benchmark::DoNotOptimize(c + r + mode); }
  void ShowMessage(std::string_view) override {}
  void Beep() override {}
  void ExplosionSound() override {}
  void LossSound() override {}
  void Flush() override {}
};

Minefield EmptyExpert() {
  Minefield f;
  f.level = 3;
  f.columns = 32;
  f.rows = 16;
  for (int c = 0; c < 32; ++c)
    for (int r = 0; r < 16; ++r) f.At(c, r) = kCovered;
  return f;
}

void BM_ExpertFloodClearRules(benchmark::State& state) {
  NullView v;
  const Minefield empty = EmptyExpert();
  for (auto _ : state) {
    Minefield f = empty;
    PlayCell(f, v, 0, 0, true);
    benchmark::DoNotOptimize(f.grid);
  }
}
BENCHMARK(BM_ExpertFloodClearRules)->Unit(benchmark::kMicrosecond);

// The same clear as gridbane plays it for a RIP caller: every cell drawn as
// it changes, RIP and local text, on the virtual machine.
void BM_ExpertFloodClearScreen(benchmark::State& state) {
  Run run;
  run.Door([&] {
    Game().field.level = 3;
    NewGame(true);
    for (auto _ : state) {
      state.PauseTiming();
      Minefield& f = Game().field;
      f = EmptyExpert();
      f.gameOver = false;
      DrawGameScreen();
      run.Received();
      state.ResumeTiming();
      Game().selection = Selection{0, 0};
      PlayTurn();
      run.Received();
    }
  });
}
BENCHMARK(BM_ExpertFloodClearScreen)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

// Whole gridbane runs on a virtual machine: drive C: is a temporary
// directory holding the program's directory C:\DOORS (where GBANE.HSC
// lives), a caller's terminal behind COM1 that answers what it receives,
// and the scripted local keyboard and mouse.
#pragma once
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "doorkit/files/fields.h"
#include "doorkit/startup/profile.h"
#include "games/gridbane/game.h"
#include "games/gridbane/play.h"
#include "games/gridbane/screen.h"
#include "pc/bios/keyboard.h"
#include "pc/runtime/console.h"
#include "pc/sim/virtual_machine.h"
#include "tests/games/gridbane/test_field.h"
#include "tests/support/game_run.h"
#include "tests/support/process.h"
#include "tests/support/reactive_caller.h"

namespace gridbane::testing {

using kr::testing::Count;
using kr::testing::ReactiveCaller;

inline pc::bios::Key Scan(uint8_t scan) { return pc::bios::Key{0, scan}; }
inline constexpr uint8_t kScanUp = 0x48, kScanDown = 0x50, kScanLeft = 0x4B, kScanRight = 0x4D;
inline constexpr uint8_t kScanHome = 0x47, kScanEnd = 0x4F, kScanPgUp = 0x49, kScanPgDn = 0x51;

// The client's top-left corner of each level's dialog.
inline constexpr int kClientX[3] = {194, 94, 70};
inline constexpr int kClientY[3] = {111, 51, 75};

class GridbaneRun : public kr::testing::GameRun {
 protected:
  GridbaneRun() : GameRun("gridbane") {}

  int Run(const std::vector<std::string>& args) {
    return vm_.Run(pc::rt::ProgramInfo{"C:\\DOORS\\GRIDBANE.EXE", args}, [] {
      door::SetProfile(door::StandardDoorProfile());
      RunGridbane();
    });
  }
  // The program with a game of `level` on the field `rows` (test_field.h
  // letters) instead of the skill menu and a random field: the fresh
  // random board is drawn, then the given one.
  int RunOn(const std::vector<std::string>& args, uint8_t level, const std::vector<std::string>& rows) {
    return vm_.Run(pc::rt::ProgramInfo{"C:\\DOORS\\GRIDBANE.EXE", args}, [&] {
      door::SetProfile(door::StandardDoorProfile());
      StartDoor();
      Game().field.level = level;
      NewGame(true);
      const Minefield f = FieldOf(level, rows);
      Game().field.grid = f.grid;
      Game().field.minesLeft = f.minesLeft;
      DrawGameScreen();
      ShowTurnMessage(true);
      PlayGame();
      EndDoor();
    });
  }

  void Type(const std::string& text) { vm_.keyboard().PushText(text); }
  void Press(uint8_t scan) { vm_.keyboard().PushScan(scan); }

  pc::bios::Cell CellAt(int column, int row) { return vm_.screen().At(row - 1, column - 1); }
  std::string TextAt(int column, int row, int len) { return vm_.screen().Text(row - 1, column - 1, len); }
  // A cell of the grid on the text screen.
  pc::bios::Cell GridCell(int c, int r) {
    const Geometry& geo = Game().geo;
    return CellAt(geo.textColumn + c, geo.textRow + r);
  }

  std::string HiScoreBytes() { return kr::testing::ReadFile(dir_ + "/DOORS/GBANE.HSC"); }
  // Table t (1-3), place p (1-10): status byte and time.
  std::pair<uint8_t, int32_t> HiScorePlace(int table, int place) {
    const std::string f = HiScoreBytes();
    const size_t at = kr::testing::HiScorePlaceOffset(table, place);
    if (f.size() < at + 128) return {0xEE, 0};
    return {uint8_t(f[at]), door::GetLongint(reinterpret_cast<const uint8_t*>(f.data()), at + 32)};
  }

  // The RIP pointer report (Ctrl-K uncovers, Ctrl-J marks) of the middle of
  // cell (c, r) at `level`.
  static std::string ReportOn(uint8_t level, int c, int r, char key = '\x0b') {
    const auto [x, y] = CellMiddle(level, c, r);
    char buf[16];
    std::snprintf(buf, sizeof buf, "%c%04d:%04d", key, x, y);
    return buf;
  }
  // The RIP pixel in the middle of cell (c, r) at `level`.
  static std::pair<int, int> CellMiddle(uint8_t level, int c, int r) {
    const Geometry& geo = kGeometry[size_t(level - 1)];
    return {kClientX[level - 1] + c * geo.cw + geo.cw / 2, kClientY[level - 1] + r * geo.ch + geo.ch / 2};
  }
};

inline const std::vector<std::string> kCallerArgs{"-c1", "-s38400", "-t30", "Test", "Caller"};
inline const std::vector<std::string> kLocalArgs{"Test", "Player"};

}  // namespace gridbane::testing
